#pragma once
// Tab completion from the words of "tab.txt", read once at start-up.
#include <string>
#include <vector>

// The maximum characters of one word piece read from tab.txt.
constexpr std::size_t completion_line_chars = 1023;

extern std::vector<std::string> completion_words;

// Reads "tab.txt" from the first data folder holding one; none shows its message.
void load_completions();
// The rest of the first word that continues the last word of line (after its last blank);
// empty when no word does.
std::string completion_rest(const char* line);
// Drop the word list.
void reset_completions();
