// The completion words of "tab.txt" (the caller finds it among the data folders), read once,
// the words of the text shown, and the words that complete a typed one; the editor puts
// them on the line.
#include "console/completion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/file_handle.h"
#include "base/settings.h"
#include "console/cells.h"
#include "console/screen.h"
#include "console/scrollback.h"

std::vector<std::string> completion_words;
std::vector<std::string> completion_commands;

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

namespace {

// Letters and digits (any byte of a UTF-8 character counts as one), '_', '-' and '\''.
bool is_word_byte(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == '-' ||
           b == '\'' || b >= 0x80;
}

struct candidate_list {
    const std::string& typed;
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;

    void offer(std::string_view word) {
        if (word.size() <= typed.size() || word.compare(0, typed.size(), typed) != 0) return;
        std::string w(word);
        if (seen.insert(w).second) out.push_back(std::move(w));
    }
    void offer_words_of(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            while (i < text.size() && !is_word_byte(static_cast<unsigned char>(text[i]))) ++i;
            std::size_t start = i;
            while (i < text.size() && is_word_byte(static_cast<unsigned char>(text[i]))) ++i;
            if (i > start) offer(text.substr(start, i - start));
        }
    }
};

// The row the output has reached, the newest holding text.
int newest_output_row() {
    int last = screen.out_col > 0 ? screen.out_row : screen.out_row - 1;
    return std::min(last, screen.scroll_bottom);
}

}  // namespace

std::vector<std::string> completion_candidates(const std::string& word) {
    candidate_list list{word, {}, {}};
    const char command_char = settings.command_char;
    if (!word.empty() && word[0] == command_char)
        for (const std::string& command : completion_commands) list.offer(std::string(1, command_char) + command);
    for (const std::string& w : completion_words) list.offer(w);
    // The words of the newest rows, newest first: the screen's, then the scrollback's.
    int rows = 0;
    for (int r = newest_output_row(); r >= 0 && rows < completion_text_rows; --r, ++rows)
        list.offer_words_of(cells_text(grid_row(r), screen_output_cols()));
    for (int k = scrollback_size() - 1; k >= 0 && rows < completion_text_rows; --k, ++rows)
        list.offer_words_of(scrollback_row_text(k));
    return list.out;
}

void reset_completions() {
    completion_words.clear();
    completion_commands.clear();
}
