#pragma once
// The capture spans of the last match, whichever matcher made it (the pattern language or
// a regular expression), and the copying of the captured texts into the argument slots.
#include <cstddef>

struct capture_span {
    std::size_t start = 0;
    std::size_t length = 0;
};

struct capture_state {
    capture_span spans[10];
    unsigned set = 0;        // bit d: capture d was set by the last match (one store clears all)
    unsigned slots_set = 0;  // bit d: captures_store set slot d since captures_take_slots_set
    std::size_t first_run_at = 0;   // where the pattern matcher found the first literal run of its last match
};
extern capture_state captures;

// Starts a match's captures afresh.
inline void captures_begin() { captures.set = 0; }
// Capture d is length bytes at start of the line.
inline void captures_set(int d, std::size_t start, std::size_t length) {
    captures.spans[d] = {start, length};
    captures.set |= 1u << d;
}
// Capture d of the last match; false when the match did not set it.
bool captures_get(int d, std::size_t* start, std::size_t* length);
// Copies the capture spans of the last match of line into arg_slots.
void captures_store(const char* line);
// The argument slots captures_store has set since the last call (bit d: slot d).
unsigned captures_take_slots_set();
// Forgets the spans and the slots set.
void reset_captures();
