/*
 * Gives the shared argument texts their storage.
 */
#include "expand/slots.h"

// Starts zeroed, so an unfilled slot expands to nothing.
char arg_slots[arg_slot_count][text_cap];
