/*
 * Defines the shared counters; a reset assigns a freshly initialised struct.
 */
#include "triggers/counters.h"

definition_counters counters;

void reset_counters() { counters = definition_counters{}; }
