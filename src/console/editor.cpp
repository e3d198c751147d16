// The line editor: a cursor inside the line, insertion at the cursor, the editing keys,
// history recall and Tab. The input row is drawn from the editor's state after every key:
// the part of the line around the cursor, scrolled sideways so the cursor stays in view.
// The history keys keep their old teletype writes ("\n\r" and an entry at the cursor).
#include "console/editor.h"

#include <cstring>

#include "console/cells.h"
#include "console/completion.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "core/settings.h"

editor_state editor;

constexpr int newest_history_pos = 0;

// --- UTF-8 steps over the line --------------------------------------------------------

static bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bytes of the character that starts with lead (1 for a stray byte, so every byte moves on).
static std::size_t char_len(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// The offset of the character after the one at pos (never past the end of line).
static std::size_t next_char(const char* line, std::size_t pos) {
    std::size_t len = std::strlen(line);
    if (pos >= len) return len;
    std::size_t step = char_len(static_cast<unsigned char>(line[pos]));
    std::size_t end = pos + 1;
    while (end < pos + step && end < len && is_continuation(static_cast<unsigned char>(line[end]))) ++end;
    return end;
}

// The offset of the character before pos.
static std::size_t prev_char(const char* line, std::size_t pos) {
    if (pos == 0) return 0;
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && is_continuation(static_cast<unsigned char>(line[start]))) --start;
    // A run of continuation bytes with no lead before it steps back one byte at a time.
    return next_char(line, start) == pos ? start : pos - 1;
}

static char32_t decode_char(const char* line, std::size_t pos, std::size_t end) {
    auto lead = static_cast<unsigned char>(line[pos]);
    std::size_t n = end - pos;
    if (n == 1) return lead;
    char32_t cp = lead & (0x7F >> n);
    for (std::size_t i = pos + 1; i < end; ++i) cp = (cp << 6) | (static_cast<unsigned char>(line[i]) & 0x3F);
    return cp;
}

// Columns a character takes: two for the wide East Asian ranges and the emoji, else one.
static int char_columns(char32_t cp) {
    static const char32_t wide[][2] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
        {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
    };
    for (const auto& range : wide)
        if (cp >= range[0] && cp <= range[1]) return 2;
    return 1;
}

static int columns_between(const char* line, std::size_t from, std::size_t to) {
    int cols = 0;
    for (std::size_t pos = from; pos < to;) {
        std::size_t end = next_char(line, pos);
        cols += char_columns(decode_char(line, pos, end));
        pos = end;
    }
    return cols;
}

// --- Drawing --------------------------------------------------------------------------

static int row_width() { return screen_output_cols(); }

// One character into the input row's cells.
static void draw_input_char(int col, char32_t cp, int width) {
    unsigned char shown = cp < 0x80 ? static_cast<unsigned char>(cp) : '?';
    write_cell(input_row, col, shown, grid.text_attr);
    for (int extra = 1; extra < width; ++extra) write_cell(input_row, col + extra, ' ', grid.text_attr);
}

// Moves the first shown character so that the cursor lies on the row: the row's last
// column is left for the cursor at the end of the line.
static void keep_cursor_in_view() {
    if (editor.view_start > editor.cursor) editor.view_start = editor.cursor;
    while (editor.view_start < editor.cursor &&
           columns_between(editor.input_line, editor.view_start, editor.cursor) > row_width() - 1)
        editor.view_start = next_char(editor.input_line, editor.view_start);
}

void editor_redraw() {
    std::size_t len = std::strlen(editor.input_line);
    if (editor.cursor > len) editor.cursor = len;
    if (editor.view_start > len) editor.view_start = 0;
    keep_cursor_in_view();
    clear_row(' ', input_row);
    int col = 0;
    for (std::size_t pos = editor.view_start; pos < len;) {
        std::size_t end = next_char(editor.input_line, pos);
        int width = char_columns(decode_char(editor.input_line, pos, end));
        if (col + width > row_width()) break;
        if (settings.input_echo) draw_input_char(col, decode_char(editor.input_line, pos, end), width);
        col += width;
        pos = end;
    }
    editor.input_col = columns_between(editor.input_line, editor.view_start, editor.cursor);
    set_cursor(editor.input_col, input_row);
}

// --- Editing --------------------------------------------------------------------------

void editor_set_line(const char* text) {
    copy_text(editor.input_line, text_cap, text);
    // A cut may have ended inside a character: drop its first bytes.
    std::size_t len = std::strlen(editor.input_line);
    std::size_t last = prev_char(editor.input_line, len);
    if (next_char(editor.input_line, last) != len ||
        char_len(static_cast<unsigned char>(editor.input_line[last])) > len - last)
        editor.input_line[last] = '\0';
    editor.cursor = std::strlen(editor.input_line);
    editor.view_start = 0;
    editor_redraw();
}

bool editor_insert(const char* text, std::size_t count) {
    std::size_t len = std::strlen(editor.input_line);
    if (editor.cursor > len) editor.cursor = len;
    bool whole = true;
    if (len + count > line_max_chars) {
        count = line_max_chars - len;
        while (count > 0 && is_continuation(static_cast<unsigned char>(text[count]))) --count;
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
    if (editor.pending_len == 0 && (is_continuation(b) || (b >= 0x80 && char_len(b) == 1))) {
        terminal_beep();
        return;
    }
    editor.pending[editor.pending_len++] = static_cast<char>(b);
    if (static_cast<std::size_t>(editor.pending_len) < char_len(static_cast<unsigned char>(editor.pending[0]))) return;
    std::size_t count = static_cast<std::size_t>(editor.pending_len);
    editor.pending_len = 0;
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

// Tab: the rest of the word that completes the one before the cursor goes in at the
// cursor, as much as fits; the bell says the rest was dropped.
static void complete_word() {
    std::string typed(editor.input_line, editor.cursor);
    std::string rest = completion_rest(typed.c_str());
    if (!editor_insert(rest.data(), rest.size())) terminal_beep();
}

static void finish_line() {
    editor.input_col = 0;
    editor.cursor = 0;
    editor.view_start = 0;
    editor.pending_len = 0;
    clear_row(' ', input_row);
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
    case scan_end: editor.cursor = len; break;
    case scan_ctrl_left: editor.cursor = word_start_before(editor.cursor); break;
    case scan_ctrl_right: editor.cursor = word_start_after(editor.cursor); break;
    case scan_delete: erase_range(editor.cursor, next_char(editor.input_line, editor.cursor)); break;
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
    case 9: complete_word(); break;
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

void reset_editor() { editor = editor_state{}; }
