// The completion words of "tab.txt", read once, and the Tab step that appends the rest of the
// first word continuing the last typed word.
#include "console/completion.h"

#include <cstdio>
#include <cstring>

#include "console/editor.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "core/file_handle.h"

std::vector<std::string> completion_words;

void load_completions() {
    owned_file file(std::fopen("tab.txt", "r"));
    if (!file) {
        show_message("no tab.txt file, no completion list\n", nullptr);
        return;
    }
    // Lines are cut into pieces of at most completion_line_chars; a line of exactly that
    // length is one word. A CR LF ends a line like a LF alone.
    std::string word;
    int c;
    while ((c = std::fgetc(file.get())) != EOF) {
        if (c == '\r') {
            int next = std::fgetc(file.get());
            if (next == '\n') c = '\n';
            else if (next != EOF) std::ungetc(next, file.get());
        }
        if (c == '\n') {
            completion_words.push_back(word);
            word.clear();
            continue;
        }
        if (word.size() == completion_line_chars) {
            completion_words.push_back(word);
            word.clear();
        }
        word.push_back(static_cast<char>(c));
    }
    if (!word.empty()) completion_words.push_back(word);
}

void complete_input_line() {
    char* line = editor.input_line;
    const char* blank = std::strrchr(line, ' ');
    const char* typed = blank != nullptr ? blank + 1 : line;
    std::size_t typed_len = std::strlen(typed);
    for (const std::string& w : completion_words) {
        if (w.size() < typed_len || w.compare(0, typed_len, typed) != 0) continue;
        std::size_t line_len = std::strlen(line);
        std::size_t rest_len = w.size() - typed_len;
        if (line_len + rest_len > line_max_chars) {
            // Only what fits the line is added; the bell says the rest was dropped.
            rest_len = line_max_chars - line_len;
            terminal_beep();
        }
        std::memcpy(line + line_len, w.data() + typed_len, rest_len);
        line[line_len + rest_len] = '\0';
        editor_write_wrapped(line + line_len, rest_len);
        return;
    }
}

void reset_completions() { completion_words.clear(); }
