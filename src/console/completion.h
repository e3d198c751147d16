#pragma once
// Tab completion from the words of "tab.txt", read once at start-up.
#include <string>
#include <vector>

// The maximum characters of one word piece read from tab.txt.
constexpr std::size_t completion_line_chars = 1023;

extern std::vector<std::string> completion_words;

// Reads the words of the tab.txt at path; a file that cannot be opened shows its message.
void load_completions(const char* path);
// The rest of the first word that continues the last word of line (after its last blank);
// empty when no word does.
std::string completion_rest(const char* line);
// Drop the word list.
void reset_completions();
