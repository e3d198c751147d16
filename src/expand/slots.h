#pragma once
// The argument slots %0 to %9 (and $0 to $9): filled by alias calls, action matches and
// #loop, read wherever a text is expanded.
#include "base/text.h"

constexpr int arg_slot_count = 10;
extern char arg_slots[arg_slot_count][text_cap];
