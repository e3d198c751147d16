// Line mode's bytes: output-area text cut into lines, each formatted once (plain UTF-8 or
// with SGR codes); in reader mode the input line is cleared before a line and written
// again once the lines are out, changing no more than it must, so a screen reader reads the
// new line and the typed character, never a redrawn row.
#include "console/line_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/byte_scan.h"
#include "base/utf8.h"
#include "console/cells.h"

line_mode_state line_mode;

// Byte that makes the next byte of a client text its attribute (as the screen draws it).
constexpr unsigned char marker_byte = 1;

bool line_mode_on() { return line_mode.kind != line_mode_kind::off; }

static const char* line_end() { return line_mode.kind == line_mode_kind::reader ? "\r\n" : "\n"; }

static void append_colour(std::string& out, const colour& c, int base, int bright_base) {
    char code[32];
    switch (c.kind) {
    case colour_kind::standard: return;
    case colour_kind::palette:
        if (c.index < 8) std::snprintf(code, sizeof code, ";%d", base + c.index);
        else if (c.index < 16) std::snprintf(code, sizeof code, ";%d", bright_base + c.index - 8);
        else std::snprintf(code, sizeof code, ";%d;5;%d", base + 8, c.index);
        break;
    case colour_kind::rgb: std::snprintf(code, sizeof code, ";%d;2;%d;%d;%d", base + 8, c.r, c.g, c.b); break;
    }
    out += code;
}

// One SGR sequence that sets the whole style from the default up.
static void append_sgr(std::string& out, const text_style& st) {
    static const struct { std::uint16_t flag; const char* code; } flags[] = {
        {style_bold, ";1"}, {style_faint, ";2"}, {style_italic, ";3"}, {style_underline, ";4"},
        {style_blink, ";5"}, {style_reverse, ";7"}, {style_hidden, ";8"}, {style_strike, ";9"},
        {style_double_underline, ";21"}, {style_overline, ";53"},
    };
    out += "\033[0";
    for (const auto& f : flags)
        if (st.flags & f.flag) out += f.code;
    append_colour(out, st.fg, 30, 90);
    append_colour(out, st.bg, 40, 100);
    out += 'm';
}

// A character the terminal must not take for a control: C0 controls show their
// code-page-437 pictures, C1 controls the replacement character.
static char32_t safe_char(char32_t cp) {
    if (cp < 0x20 || cp == 0x7f) return cp437_chars[cp];
    if (cp >= 0x80 && cp < 0xa0) return replacement_char;
    return cp;
}

// Appends the text (len bytes of a text whose runs start offset bytes before it) as
// line_mode_format describes; with no colours nothing but the characters counts, so the
// common plain line is copied in runs of printable ASCII.
static void format_into(std::string& out, const char* text, std::size_t len, const style_runs* runs,
                        std::size_t offset, unsigned char attr, bool colours) {
    std::size_t i = 0;
    if (!colours) {
        while (i < len) {
            const std::size_t run = i + printable_span(text + i, len - i);
            out.append(text + i, run - i);
            i = run;
            if (i >= len) break;
            unsigned char b = static_cast<unsigned char>(text[i]);
            if (b == marker_byte) {
                i += 2;
                continue;
            }
            if (b == '\r' || b == '\n') {
                ++i;
                continue;
            }
            char32_t cp = b;
            i += static_cast<std::size_t>(decode_client_char(text + i, len - i, &cp));
            utf8_append(out, safe_char(cp));
        }
        return;
    }
    const text_style plain{};
    text_style style = style_from_pc_attribute(attr);
    text_style written = plain;  // the style the terminal is in
    std::size_t next_run = 0;
    while (i < len) {
        while (runs != nullptr && next_run < runs->size() && (*runs)[next_run].start <= offset + i)
            style = (*runs)[next_run++].style;
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == marker_byte) {
            if (i + 1 >= len) break;
            style = style_from_pc_attribute(static_cast<unsigned char>(text[i + 1]));
            i += 2;
            continue;
        }
        if (b == '\r' || b == '\n') {
            ++i;
            continue;
        }
        if (!(style == written)) {
            append_sgr(out, style);
            written = style;
        }
        if (b >= 0x20 && b < 0x7f) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t cp = b;
        i += static_cast<std::size_t>(decode_client_char(text + i, len - i, &cp));
        utf8_append(out, safe_char(cp));
    }
    if (!(written == plain)) out += "\033[0m";
}

std::string line_mode_format(const char* text, std::size_t len, const style_runs* runs, unsigned char attr,
                             bool colours) {
    std::string out;
    format_into(out, text, len, runs, 0, attr, colours);
    return out;
}

// The input line gives way to a line; it comes back below it at the next flush.
static void clear_input() {
    if (line_mode.kind == line_mode_kind::reader && line_mode.shown_input_cols > 0) line_mode.out += "\r\033[K";
    line_mode.shown_input.clear();
    line_mode.shown_input_cols = 0;
    line_mode.shown_input_cursor = 0;
}

static void write_line(const std::string& formatted) {
    line_mode.last_line_start = line_mode.out.size();
    clear_input();
    line_mode.last_text_start = line_mode.out.size();
    line_mode.last_said_before.clear();
    line_mode.out += formatted;
    line_mode.out += line_end();
    line_mode.last_line_end = line_mode.out.size();
}

void line_mode_add(const char* text, std::size_t len, const style_runs* runs, unsigned char attr) {
    std::size_t start = 0;
    std::size_t scanned = 0;  // markers before this offset have set attr
    // A message's own extra line ends make no empty lines for the reader to wade through;
    // an empty line on its own (a server's) is kept.
    const char* first_end = static_cast<const char*>(std::memchr(text, '\n', len));
    bool several_lines = first_end != nullptr &&
                         std::memchr(first_end + 1, '\n', len - static_cast<std::size_t>(first_end + 1 - text)) != nullptr;
    bool colours = line_mode.colours != 0;
    std::string said;  // what the terminal has of the first line already
    said.swap(line_mode.continues);
    for (std::size_t i = first_end ? static_cast<std::size_t>(first_end - text) : len; i <= len; ++i) {
        if (i < len && text[i] != '\n') continue;
        // A marker's attribute lasts to the end of the text, over its line ends.
        while (scanned + 1 < start) {
            const void* marker = std::memchr(text + scanned, marker_byte, start - 1 - scanned);
            if (marker == nullptr) {
                scanned = start - 1;
                break;
            }
            scanned = static_cast<std::size_t>(static_cast<const char*>(marker) - text);
            attr = static_cast<unsigned char>(text[scanned + 1]);
            scanned += 2;
        }
        if (i < len && !said.empty()) {
            // The longer form of a line already written: only what it adds, as a line.
            std::string whole;
            whole.swap(line_mode.partial);
            format_into(whole, text + start, i - start, runs, start, attr, colours);
            if (whole.compare(0, said.size(), said) == 0) whole.erase(0, said.size());
            else said.clear();
            if (!whole.empty()) {
                write_line(whole);
                line_mode.last_said_before = said;
            }
            said.clear();
            start = i + 1;
            continue;
        }
        if (i < len && line_mode.partial.empty() && line_mode.shown_input_cols == 0) {
            // A whole line with nothing before it: straight into the output.
            std::size_t before = line_mode.out.size();
            format_into(line_mode.out, text + start, i - start, runs, start, attr, colours);
            if (line_mode.out.size() > before || !several_lines) {
                clear_input();
                line_mode.out += line_end();
                line_mode.last_line_start = line_mode.last_text_start = before;
                line_mode.last_said_before.clear();
                line_mode.last_line_end = line_mode.out.size();
            }
            start = i + 1;
            continue;
        }
        format_into(line_mode.partial, text + start, i - start, runs, start, attr, colours);
        if (i == len) break;
        if (!line_mode.partial.empty() || !several_lines) write_line(line_mode.partial);
        line_mode.partial.clear();
        start = i + 1;
    }
}

void line_mode_end_partial() {
    if (line_mode.partial.empty()) return;
    write_line(line_mode.partial);
    line_mode.partial.clear();
}

// The input row's first cols cells in UTF-8, the second halves of wide characters skipped.
static std::string row_text(const cell* row, int cols) {
    std::string text;
    for (int c = 0; c < cols; ++c) {
        if (row[c].width == 0) continue;
        utf8_append(text, safe_char(row[c].ch));
        for (char32_t m : row[c].marks)
            if (m != 0) utf8_append(text, m);
    }
    return text;
}

void line_mode_show_input(const cell* row, int count, int cursor_col) {
    if (line_mode.kind != line_mode_kind::reader) return;
    cursor_col = std::max(0, std::min(cursor_col, count));
    int cols = 0;
    for (int c = 0; c < count; ++c)
        if (row[c].ch != U' ' || row[c].marks[0] != 0) cols = c + 1;
    // The typed text reaches the cursor even where its last characters are blanks.
    cols = std::max(cols, cursor_col);
    std::string want = row_text(row, cols);
    std::string& shown = line_mode.shown_input;
    bool both_at_end = line_mode.shown_input_cursor == line_mode.shown_input_cols && cursor_col == cols;
    if (want == shown && cursor_col == line_mode.shown_input_cursor) return;
    if (both_at_end && want.compare(0, shown.size(), shown) == 0 && cols >= line_mode.shown_input_cols) {
        line_mode.out.append(want, shown.size());                    // typed at the end
    } else if (both_at_end && shown.compare(0, want.size(), want) == 0 && cols < line_mode.shown_input_cols) {
        line_mode.out.append(static_cast<std::size_t>(line_mode.shown_input_cols - cols), '\b');  // erased at the end
        line_mode.out += "\033[K";
    } else {
        line_mode.out += '\r';
        line_mode.out += want;
        line_mode.out += "\033[K";
        if (cols > cursor_col) {
            char back[24];
            std::snprintf(back, sizeof back, "\033[%dD", cols - cursor_col);
            line_mode.out += back;
        }
    }
    shown = std::move(want);
    line_mode.shown_input_cols = cols;
    line_mode.shown_input_cursor = cursor_col;
}

void line_mode_frame(const cell* input_row, int count) {
    line_mode_end_partial();
    line_mode_show_input(input_row, count, line_mode.input_cursor);
}

// Says "label: text" when the text differs from what was said last in that slot (0: the
// status line, 1 on: the status area's rows); an emptied text is not said.
static void say_if_changed(std::size_t slot, const std::string& label, const char* text) {
    std::string said = line_mode_format(text, std::strlen(text), nullptr, 7, false);
    while (!said.empty() && said.back() == ' ') said.pop_back();
    if (line_mode.status_said.size() <= slot) line_mode.status_said.resize(slot + 1);
    if (said == line_mode.status_said[slot]) return;
    line_mode.status_said[slot] = said;
    if (said.empty()) return;
    line_mode_end_partial();
    write_line(label + ": " + said);
}

void line_mode_announce_status(const char* text) { say_if_changed(0, "Status line", text); }

void line_mode_announce_area_row(int index, const char* text) {
    if (index < 0) return;
    say_if_changed(static_cast<std::size_t>(index) + 1, "Status row " + std::to_string(index + 1), text);
}

// Where the last line's text ends in out (before its line end).
static std::size_t last_text_end() {
    return line_mode.last_line_end - std::min(line_mode.last_line_end, std::strlen(line_end()));
}

void line_mode_keep_last_line(unsigned long long mark) {
    line_mode.kept_mark = mark;
    if (line_mode.last_line_end == line_mode.last_line_start) {
        line_mode.kept_text = line_mode.written_last;  // it went out at a flush, or said nothing new
        return;
    }
    line_mode.kept_text = line_mode.last_said_before;
    const std::size_t end = last_text_end();
    if (end > line_mode.last_text_start)
        line_mode.kept_text.append(line_mode.out, line_mode.last_text_start, end - line_mode.last_text_start);
}

void line_mode_take_back_line(unsigned long long mark, bool taken) {
    const bool kept = mark != 0 && mark == line_mode.kept_mark;
    const bool waiting = line_mode.last_line_end != line_mode.last_line_start;
    if (!taken) {
        // Drawn again below other lines: what was said of it stands.
        if (kept) line_mode.continues = line_mode.kept_text;
    } else if (waiting && line_mode.last_line_end == line_mode.out.size()) {
        line_mode.out.resize(line_mode.last_line_start);
        line_mode.continues = line_mode.last_said_before;
    } else if (!waiting) {
        // Written at an earlier flush, and nothing written since.
        line_mode.continues = kept ? line_mode.kept_text : line_mode.written_last;
    }
    line_mode.kept_mark = 0;
    line_mode.kept_text.clear();
    if (!taken) return;
    line_mode.last_line_start = line_mode.last_line_end = 0;
    line_mode.last_said_before.clear();
}

std::string line_mode_take_output() {
    if (line_mode.last_line_end != line_mode.last_line_start) {
        // Only the input line may follow the last line: its text is the part before its line end.
        const std::size_t end = last_text_end();
        line_mode.written_last = line_mode.last_said_before;
        if (end > line_mode.last_text_start)
            line_mode.written_last.append(line_mode.out, line_mode.last_text_start, end - line_mode.last_text_start);
    }
    std::string bytes;
    bytes.swap(line_mode.out);
    line_mode.last_line_start = line_mode.last_line_end = 0;
    line_mode.last_said_before.clear();
    return bytes;
}

void reset_line_mode() { line_mode = line_mode_state{}; }
