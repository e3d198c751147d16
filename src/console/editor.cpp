// The line editor: a cursor inside the line, insertion at the cursor, the editing keys,
// history recall and Tab. The input row is drawn from the editor's state after every key:
// the part of the line around the cursor, scrolled sideways so the cursor stays in view.
// The history keys keep their old teletype writes ("\n\r" and an entry at the cursor).
#include "console/editor.h"

#include <cstring>

#include "console/cells.h"
#include "console/completion.h"
#include "console/line_mode.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "base/settings.h"
#include "base/style.h"
#include "base/utf8.h"

editor_state editor;

constexpr int newest_history_pos = 0;
// Rows Shift-Up, Shift-Down and the mouse wheel move the scrollback view.
constexpr int scroll_step_rows = 3;

// --- Characters of the line ----------------------------------------------------------

static bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The character at pos and its length in bytes (a byte that does not decode is one
// character of its own).
static int char_at(const char* line, std::size_t pos, char32_t* cp) {
    return decode_client_char(line + pos, strnlen(line + pos, 4), cp);
}

// The offset after the character at pos and the combining marks over it.
static std::size_t next_char(const char* line, std::size_t pos) {
    if (line[pos] == '\0') return pos;
    char32_t cp;
    pos += static_cast<std::size_t>(char_at(line, pos, &cp));
    while (line[pos] != '\0') {
        int n = char_at(line, pos, &cp);
        if (char_width(cp) != 0) break;
        pos += static_cast<std::size_t>(n);
    }
    return pos;
}

// The offset of the character before pos (with its marks, as next_char steps).
static std::size_t prev_char(const char* line, std::size_t pos) {
    std::size_t start = 0;
    for (std::size_t at = 0; at < pos;) {
        std::size_t next = next_char(line, at);
        if (next >= pos) return at;
        at = next;
        start = at;
    }
    return start;
}

static int columns_between(const char* line, std::size_t from, std::size_t to) {
    int cols = 0;
    for (std::size_t pos = from; pos < to;) {
        char32_t cp;
        pos += static_cast<std::size_t>(char_at(line, pos, &cp));
        cols += char_width(cp);
    }
    return cols;
}

// --- Drawing --------------------------------------------------------------------------

static int row_width() { return screen_output_cols(); }

// Moves the first shown character so that the cursor lies on the row: the row's last
// column is left for the cursor at the end of the line.
static void keep_cursor_in_view() {
    if (editor.view_start > editor.cursor) editor.view_start = editor.cursor;
    int cols = columns_between(editor.input_line, editor.view_start, editor.cursor);
    while (editor.view_start < editor.cursor && cols > row_width() - 1) {
        std::size_t next = next_char(editor.input_line, editor.view_start);
        cols -= columns_between(editor.input_line, editor.view_start, next);
        editor.view_start = next;
    }
}

void editor_redraw() {
    std::size_t len = std::strlen(editor.input_line);
    if (editor.cursor > len) editor.cursor = len;
    if (editor.view_start > len) editor.view_start = 0;
    keep_cursor_in_view();
    clear_row(' ', input_row());
    text_style style = style_from_pc_attribute(grid.text_attr);
    int col = 0;
    for (std::size_t pos = editor.view_start; pos < len && settings.input_echo;) {
        char32_t cp;
        pos += static_cast<std::size_t>(char_at(editor.input_line, pos, &cp));
        int width = char_width(cp);
        if (width == 0) {
            if (col > 0) add_cell_mark(input_row(), col - 1, cp);
            continue;
        }
        if (col + width > row_width()) break;
        write_styled_cell(input_row(), col, cp, width, style);
        col += width;
    }
    editor.input_col = columns_between(editor.input_line, editor.view_start, editor.cursor);
    line_mode.input_cursor = editor.input_col;
    set_cursor(editor.input_col, input_row());
}

// --- Editing --------------------------------------------------------------------------

void editor_set_line(const char* text) {
    std::size_t len = std::strlen(text);
    std::size_t keep = len > line_max_chars ? utf8_safe_cut(text, len, line_max_chars) : len;
    std::memcpy(editor.input_line, text, keep);
    editor.input_line[keep] = '\0';
    editor.cursor = std::strlen(editor.input_line);
    editor.view_start = 0;
    editor_redraw();
}

bool editor_insert(const char* text, std::size_t count) {
    std::size_t len = std::strlen(editor.input_line);
    if (editor.cursor > len) editor.cursor = len;
    bool whole = true;
    if (len + count > line_max_chars) {
        count = utf8_safe_cut(text, count, line_max_chars - len);
        whole = false;
    }
    std::memmove(editor.input_line + editor.cursor + count, editor.input_line + editor.cursor,
                 len - editor.cursor + 1);
    std::memcpy(editor.input_line + editor.cursor, text, count);
    editor.cursor += count;
    return whole;
}

static void erase_range(std::size_t from, std::size_t to) {
    if (from >= to) return;
    std::size_t len = std::strlen(editor.input_line);
    std::memmove(editor.input_line + from, editor.input_line + to, len - to + 1);
    editor.cursor = from;
    screen.output_written = 0;
}

static bool is_blank_at(std::size_t pos) { return editor.input_line[pos] == ' '; }

// Start of the word before the cursor: blanks first, then the word's characters.
static std::size_t word_start_before(std::size_t pos) {
    while (pos > 0 && is_blank_at(pos - 1)) --pos;
    while (pos > 0 && !is_blank_at(pos - 1)) --pos;
    return pos;
}

// Start of the next word after the cursor (or the end of the line).
static std::size_t word_start_after(std::size_t pos) {
    std::size_t len = std::strlen(editor.input_line);
    while (pos < len && !is_blank_at(pos)) ++pos;
    while (pos < len && is_blank_at(pos)) ++pos;
    return pos;
}

// A typed byte: ASCII goes in at once, a UTF-8 character once all its bytes have come.
static void type_byte(unsigned char b) {
    if (editor.pending_len > 0 && !is_continuation(b)) editor.pending_len = 0;  // a broken character is dropped
    editor.pending[editor.pending_len++] = static_cast<char>(b);
    std::size_t count = static_cast<std::size_t>(editor.pending_len);
    if (utf8_incomplete(editor.pending, count) && count < sizeof editor.pending) return;
    editor.pending_len = 0;
    if (!utf8_valid(editor.pending, count)) {
        terminal_beep();  // not a character: it never enters the line
        return;
    }
    if (std::strlen(editor.input_line) + count > line_max_chars) {
        // The line is full: the key is refused with a bell, nothing is lost or overrun.
        terminal_beep();
        return;
    }
    editor_insert(editor.pending, count);
}

// --- History --------------------------------------------------------------------------

static void recall_older(std::span<const std::string> history) {
    if (history.empty() || editor.history_pos >= static_cast<int>(history.size()) - 1) return;
    const std::string& older = history[static_cast<std::size_t>(editor.history_pos + 1)];
    if (!older.empty()) {
        ++editor.history_pos;
        editor_set_line(older.c_str());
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
            editor_set_line(newer.c_str());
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

namespace {
// Where Tab left the line: the word it completes and the choices it goes through (the word
// as typed last), so that the next Tab or Shift-Tab on the same line takes the next one.
struct tab_cycle {
    std::size_t word_start = 0;
    std::vector<std::string> choices;
    std::size_t index = 0;
    std::string line_after;
    std::size_t cursor_after = 0;
};
tab_cycle cycle;
}  // namespace

// Tab (step 1) or Shift-Tab (step -1): the word before the cursor becomes the next or the
// previous word that completes it, as much as fits; the bell says the rest was dropped.
static void complete_word(int step) {
    const bool going_on = !cycle.choices.empty() && editor.cursor == cycle.cursor_after &&
                          cycle.line_after == editor.input_line;
    if (!going_on) {
        std::size_t start = editor.cursor;
        while (start > 0 && editor.input_line[start - 1] != ' ') --start;
        std::string typed(editor.input_line + start, editor.cursor - start);
        cycle.word_start = start;
        cycle.choices = completion_candidates(typed);
        cycle.choices.push_back(typed);
        cycle.index = cycle.choices.size() - 1;
    }
    const std::size_t n = cycle.choices.size();
    cycle.index = step > 0 ? (cycle.index + 1) % n : (cycle.index + n - 1) % n;
    const std::string& choice = cycle.choices[cycle.index];
    std::size_t len = std::strlen(editor.input_line);
    std::memmove(editor.input_line + cycle.word_start, editor.input_line + editor.cursor, len - editor.cursor + 1);
    editor.cursor = cycle.word_start;
    if (!editor_insert(choice.data(), choice.size())) terminal_beep();
    cycle.line_after = editor.input_line;
    cycle.cursor_after = editor.cursor;
}

static void finish_line() {
    editor.input_col = 0;
    line_mode.input_cursor = 0;
    editor.cursor = 0;
    editor.view_start = 0;
    editor.pending_len = 0;
    clear_row(' ', input_row());
    screen.output_written = 0;
    copy_text(editor.entered_line, text_cap, editor.input_line);
    editor.input_line[0] = '\0';
}

// An extended key (224 and a scan code); false when the editor does not know it.
static bool extended_key(unsigned char scan, std::span<const std::string> history) {
    std::size_t len = std::strlen(editor.input_line);
    switch (scan) {
    case scan_up: recall_older(history); break;
    case scan_down: recall_newer(history); break;
    case scan_left: editor.cursor = prev_char(editor.input_line, editor.cursor); break;
    case scan_right: editor.cursor = next_char(editor.input_line, editor.cursor); break;
    case scan_home: editor.cursor = 0; break;
    case scan_end:
        editor.cursor = len;
        screen_view_live();
        break;
    case scan_pgup: screen_scroll_view(screen_page_rows()); break;
    case scan_pgdn: screen_scroll_view(-screen_page_rows()); break;
    case scan_shift_up: screen_scroll_view(scroll_step_rows); break;
    case scan_shift_down: screen_scroll_view(-scroll_step_rows); break;
    case scan_ctrl_left: editor.cursor = word_start_before(editor.cursor); break;
    case scan_ctrl_right: editor.cursor = word_start_after(editor.cursor); break;
    case scan_delete: erase_range(editor.cursor, next_char(editor.input_line, editor.cursor)); break;
    case scan_shift_tab: complete_word(-1); break;
    default: return false;
    }
    return true;
}

// A control key or Backspace; false when the editor does not know it.
static bool control_key(unsigned char b, std::span<const std::string> history) {
    std::size_t len = std::strlen(editor.input_line);
    switch (b) {
    case 8:
    case 127: erase_range(prev_char(editor.input_line, editor.cursor), editor.cursor); break;
    case 9: complete_word(1); break;
    case key_ctrl_a: editor.cursor = 0; break;
    case key_ctrl_e: editor.cursor = len; break;
    case key_ctrl_k: erase_range(editor.cursor, len); break;
    case key_ctrl_u: erase_range(0, len); break;
    case key_ctrl_w: erase_range(word_start_before(editor.cursor), editor.cursor); break;
    case key_ctrl_p: recall_older(history); break;
    case key_ctrl_n: recall_newer(history); break;
    default: return false;
    }
    return true;
}

int edit_key(const char* key, std::span<const std::string> history) {
    if (editor.input_line[0] == '\0') screen.output_written = 0;
    if (editor.cursor > std::strlen(editor.input_line)) editor.cursor = std::strlen(editor.input_line);
    const auto* p = reinterpret_cast<const unsigned char*>(key);
    for (; *p != '\0'; ++p) {
        unsigned char b = *p;
        if (b == 13 || b == 10) {
            finish_line();
            return 1;
        }
        // 224 before a scan code is an extended key; before a continuation byte from
        // 0xA0 up it is the first byte of a typed character.
        if (b == key_extended && (p[1] == 13 || p[1] == 10)) continue;  // no key: the line end counts
        if (b == key_extended && p[1] != '\0' && p[1] < 0xA0) {
            if (editor.pending_len > 0) editor.pending_len = 0;
            if (!extended_key(p[1], history)) terminal_beep();
            editor_redraw();
            return 0;
        }
        if (b == 27) b = '^';
        if (b < 32 || b == 127) {
            editor.pending_len = 0;
            if (!control_key(b, history)) terminal_beep();
            editor_redraw();
            return 0;
        }
        type_byte(b);
    }
    editor_redraw();
    return 0;
}

void reset_editor() {
    editor = editor_state{};
    cycle = tab_cycle{};
}
