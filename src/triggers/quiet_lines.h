#pragma once
// Server lines that set off nothing. Game text repeats a great deal (combat rounds, weather,
// the same room contents), and a line that matched no action, antisubstitute, substitute or
// highlight matches none again while no list (variables included) has changed and the
// switches are the same: its trigger steps can be skipped. A small table keeps recent short
// lines; a change to any list makes every entry stale at once.
#include <cstddef>

// Lines longer than this are not kept (they repeat seldom, and the table stays small).
constexpr std::size_t quiet_line_max = 64;

// True when the line (len bytes) is known to set off nothing for this session with these
// switches (any number that tells the switches apart), at the present state of the lists.
bool quiet_line_known(const void* session, unsigned switches, const char* line, std::size_t len);
// Notes that the line set off nothing; the entry holds while the lists stay as they were
// at generation (the list_generation read before its steps ran).
void quiet_line_remember(const void* session, unsigned switches, const char* line, std::size_t len,
                         unsigned long long generation);
// Forgets every line.
void reset_quiet_lines();
