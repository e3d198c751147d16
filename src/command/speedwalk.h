#pragma once
// Speedwalk: a word of direction letters and repeat counts, such as 3n2e.
struct session_record;

// A step count above this sends this many steps (so no run of digits can overflow or keep
// the client sending for ever).
constexpr long walk_count_max = 10000;

// True for a word of n e s w u d and digits holding at least one letter.
bool is_walk_string(const char* word);
// Sends each step with send_command.
void walk_directions(const char* word, session_record* session);
