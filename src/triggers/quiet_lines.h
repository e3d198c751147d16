#pragma once
// Server lines that set off nothing: no action, no message, no capture stored. Game text
// repeats a great deal (combat rounds, weather, the same room contents), and while no list
// (variables included) has changed and the switches are the same, such a line goes through
// the trigger steps exactly as it did last time: the same substitutes replace it, the same
// highlights colour it. A small table keeps what the steps did to recent short lines, so that
// the steps can be skipped and their outcome given again; a change to any list makes every
// entry stale at once.
#include <cstddef>
#include <cstdint>

#include "triggers/highlights.h"

// Lines (before and after their substitutes) longer than this are not kept: they repeat
// seldom, and the table stays small.
constexpr std::size_t quiet_line_max = 64;

// What the steps did to a line that set off nothing.
struct quiet_outcome {
    bool replaced = false;                // a substitute replaced it (its runs became one)
    std::uint8_t text_length = 0;         // the text that replaced it
    char text[quiet_line_max] = {};
    std::uint8_t span_count = 0;          // then the highlights coloured these spans
    highlight_log::span spans[highlight_log::spans_max] = {};
};

// The outcome of the line (len bytes) for this session with these switches (any number that
// tells the switches apart), at the present state of the lists; null when not known.
const quiet_outcome* quiet_line_known(const void* session, unsigned switches, const char* line, std::size_t len);
// Keeps the outcome of the line; it holds while the lists stay as they were at generation
// (the list_generation read before its steps ran).
void quiet_line_remember(const void* session, unsigned switches, const char* line, std::size_t len,
                         unsigned long long generation, const quiet_outcome& outcome);
// Forgets every line.
void reset_quiet_lines();
