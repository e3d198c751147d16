/*
 * Defines the one record that the inline note functions update.
 */
#include "base/inputs.h"

input_record inputs_read;
