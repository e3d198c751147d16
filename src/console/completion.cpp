// The completion words of "tab.txt" (the caller finds it among the data folders), read once, and
// the word that completes a typed one; the editor puts it on the line.
#include "console/completion.h"

#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "base/file_handle.h"

std::vector<std::string> completion_words;

void load_completions(const char* path) {
    owned_file file(std::fopen(path, "r"));
    if (!file) {
        screen_write_line("no tab.txt file, no completion list\n");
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

std::string completion_rest(const char* line) {
    const char* blank = std::strrchr(line, ' ');
    const char* typed = blank != nullptr ? blank + 1 : line;
    std::size_t typed_len = std::strlen(typed);
    for (const std::string& w : completion_words)
        if (w.size() >= typed_len && w.compare(0, typed_len, typed) == 0) return w.substr(typed_len);
    return {};
}

void reset_completions() { completion_words.clear(); }
