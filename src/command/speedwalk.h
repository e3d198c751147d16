#pragma once
// Speedwalk: a word of direction letters and repeat counts, such as 3n2e.
struct session_record;

// True for a word of n e s w u d and digits holding at least one letter.
bool is_walk_string(const char* word);
// Sends each step with send_command.
void walk_directions(const char* word, session_record* session);
