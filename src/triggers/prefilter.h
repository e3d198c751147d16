#pragma once
// Matching one line against a whole list of patterns. Each list's patterns are kept
// compiled (variables substituted once, until the list or the variables change) and
// indexed by a required piece of literal text, so a line is only tried against the
// patterns whose literal text occurs in it. Results equal a plain walk in key order.
#include <cstddef>

#include "lists/list.h"
struct session_record;

// The first entry in key order whose pattern matches the line, with its captures copied
// into arg_slots; null when none matches (or the list is null).
const list_entry* prefilter_first_match(const listhead* list, const char* line, session_record* session);
// The first matching entry at key-order position *position or later (captures in
// arg_slots); *position moves behind it. Lets a caller rewrite the line between calls.
const list_entry* prefilter_next_match(const listhead* list, const char* line, session_record* session,
                                       std::size_t* position);
// For the entry the last call above gave, when its pattern is plain text (no % and no $ in
// it, not an expression): where that text stands in the line; false for any other.
bool prefilter_literal_match(std::size_t* at, std::size_t* length);
// Full pattern matches tried so far (the candidates that passed the index).
std::size_t prefilter_attempts();
// Drops every compiled list and clears the attempt count.
void reset_prefilter();
