#pragma once
// Tab completion: the client's commands, the words of "tab.txt" (read once at start-up) and
// the words of the game text on screen and in the newest rows of the scrollback.
#include <string>
#include <vector>

// The maximum characters of one word piece read from tab.txt.
constexpr std::size_t completion_line_chars = 1023;
// The rows of game text (newest first, the screen's then the scrollback's) whose words count.
constexpr int completion_text_rows = 1000;

extern std::vector<std::string> completion_words;
// The client's command words without the command character, in the table's order (set at
// start-up by the interpreter above this floor).
extern std::vector<std::string> completion_commands;

// Reads the words of the tab.txt at path; a file that cannot be opened shows its message.
void load_completions(const char* path);
// Every word that completes word (the typed text after the last blank), in order: after the
// command character the commands (with the character), then the words of tab.txt, then the
// words of the game text, newest first; each once, word itself not among them.
std::vector<std::string> completion_candidates(const std::string& word);
// Drop the word list.
void reset_completions();
