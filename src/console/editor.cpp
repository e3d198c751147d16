// The line editor: typing at the end, Backspace, Enter, history recall and Tab. What it shows
// on the input row it writes teletype-fashion at the hardware cursor. A line longer than the
// row wraps onto the row itself: at column 80 the next character goes to column 0.
#include "console/editor.h"

#include <cstring>

#include "console/cells.h"
#include "console/completion.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "core/settings.h"

editor_state editor;

constexpr int newest_history_pos = 0;

// Writes count bytes at the cursor from input_col, wrapping onto column 0 of the input row
// at the right edge; input_col follows.
static void editor_write_wrapped(const char* text, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        std::size_t room = static_cast<std::size_t>(screen_cols - editor.input_col);
        std::size_t piece = count - done < room ? count - done : room;
        tty_write_bytes(text + done, static_cast<int>(piece));
        done += piece;
        editor.input_col += static_cast<int>(piece);
        if (editor.input_col >= screen_cols) {
            editor.input_col = 0;
            set_cursor(0, input_row);
        }
    }
}

// The input row shows exactly this entry from column 0.
static void show_entry(const std::string& entry) {
    copy_text(editor.input_line, text_cap, entry.c_str());
    clear_row(' ', input_row);
    editor.input_col = 0;
    editor_write_wrapped(editor.input_line, std::strlen(editor.input_line));
}

static void recall_older(std::span<const std::string> history) {
    if (history.empty() || editor.history_pos >= static_cast<int>(history.size()) - 1) return;
    const std::string& older = history[static_cast<std::size_t>(editor.history_pos + 1)];
    if (!older.empty()) {
        ++editor.history_pos;
        show_entry(older);
        return;
    }
    tty_write("\n\r");
    if (editor.history_pos != -1) tty_write(history[static_cast<std::size_t>(editor.history_pos)].c_str());
}

static void recall_newer(std::span<const std::string> history) {
    if (!history.empty() && editor.history_pos > newest_history_pos) {
        const std::string& newer = history[static_cast<std::size_t>(editor.history_pos - 1)];
        if (!newer.empty()) {
            --editor.history_pos;
            show_entry(newer);
            return;
        }
        tty_write("\n\r");
        tty_write(history[static_cast<std::size_t>(editor.history_pos)].c_str());
        return;
    }
    if (history.empty() && editor.history_pos == newest_history_pos) {
        editor.history_pos = -1;
        editor.input_line[0] = '\0';
        screen_write_line("");
    }
}

// Tab: the rest of the completed word goes onto the line, as much as fits; the bell says
// the rest was dropped.
static void complete_word() {
    std::string rest = completion_rest(editor.input_line);
    std::size_t line_len = std::strlen(editor.input_line);
    std::size_t rest_len = rest.size();
    if (line_len + rest_len > line_max_chars) {
        rest_len = line_max_chars - line_len;
        terminal_beep();
    }
    std::memcpy(editor.input_line + line_len, rest.data(), rest_len);
    editor.input_line[line_len + rest_len] = '\0';
    editor_write_wrapped(editor.input_line + line_len, rest_len);
}

static void finish_line() {
    editor.input_col = 0;
    clear_row(' ', input_row);
    screen.output_written = 0;
    copy_text(editor.entered_line, text_cap, editor.input_line);
    editor.input_line[0] = '\0';
}

static void erase_last() {
    std::size_t len = std::strlen(editor.input_line);
    if (len == 0) return;
    screen.output_written = 0;
    --len;
    editor.input_line[len] = '\0';
    if (editor.input_col > 0) {
        --editor.input_col;
        set_cursor(editor.input_col, input_row);
        tty_write(" \b");
        return;
    }
    // Back over the wrap: the row shows the previous 80 columns of the line again.
    editor.input_col = screen_cols - 1;
    if (settings.input_echo && len >= static_cast<std::size_t>(screen_cols - 1)) {
        set_cursor(0, input_row);
        tty_write_bytes(editor.input_line + len - (screen_cols - 1), screen_cols - 1);
    }
    set_cursor(editor.input_col, input_row);
    tty_write(" \b");
}

static void type_char(unsigned char ch) {
    std::size_t len = std::strlen(editor.input_line);
    if (len >= line_max_chars) {
        // The line is full: the key is refused with a bell, nothing is lost or overrun.
        terminal_beep();
        return;
    }
    editor.input_line[len] = static_cast<char>(ch);
    editor.input_line[len + 1] = '\0';
    if (settings.input_echo) {
        char c = static_cast<char>(ch);
        editor_write_wrapped(&c, 1);
    } else if (++editor.input_col >= screen_cols) {
        editor.input_col = 0;
        set_cursor(0, input_row);
    }
}

int edit_key(const char* key, std::span<const std::string> history) {
    if (editor.input_line[0] == '\0') screen.output_written = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(key);
    for (; *p != '\0'; ++p) {
        unsigned char b = *p;
        if (b == 13 || b == 10) {
            finish_line();
            return 1;
        }
        if (b == 8) {
            erase_last();
            return 0;
        }
        if (b == key_extended && p[1] == scan_up) {
            recall_older(history);
            return 0;
        }
        if (b == key_extended && p[1] == scan_down) {
            recall_newer(history);
            return 0;
        }
        if (b == 9) {
            complete_word();
            return 0;
        }
        if (b == 27) b = '^';
        type_char(b);
    }
    return 0;
}

void reset_editor() { editor = editor_state{}; }
