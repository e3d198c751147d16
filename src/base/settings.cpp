/*
 * Holds the shared switches; resetting assigns a freshly default-initialised struct.
 */
#include "base/settings.h"

global_settings settings;

void reset_settings() { settings = global_settings{}; }
