// The split screen over the cell grid: the scrolling output area with its output position,
// the status bar and the drawing attribute. The input row belongs to the line editor.
#include "console/screen.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/cells.h"
#include "console/line_mode.h"
#include "console/scrollback.h"
#include "base/byte_scan.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/utf8.h"

screen_state screen;
bool screen_holds_lines = true;

// What "\n\r" leaves for the text in one working buffer.
constexpr std::size_t shown_text_chars = text_cap - 3;

// Where a drawing goes on: the column and the row of the next character. The row may lie
// below the area by one row per line end drawn since its last character.
struct draw_position {
    int col = 0, row = 0;
    int first_col = 0, first_row = -1;  // set by a drawing: where its first character is now (-1: none, or off the top)
};
// Offsets of the blanks at which a line goes on to the next row (in order; each blank is
// left out), or none.
using row_breaks = std::vector<std::size_t>;
static void draw_with_runs(const char* text, std::size_t len, const style_runs* runs, unsigned char attr, int bottom,
                           draw_position& at, const row_breaks* breaks = nullptr);
// The same for a text whose length is not known yet, at the hardware cursor.
static void draw_at_cursor(const char* text, const style_runs* runs, unsigned char attr, int bottom) {
    draw_position at{cursor_col(), cursor_row()};
    draw_with_runs(text, std::strlen(text), runs, attr, bottom, at);
    set_cursor(at.col, at.row);
}
// Draws in the output area so far: a line drawn last may be drawn over while this stays.
static unsigned long long output_draws = 0;
// The line drawn last, with where it began and where it left the output position.
struct drawn_line {
    unsigned long long mark = 0;        // output_draws after it (0: none)
    unsigned long long row_moves = 0;   // the grid's row_moves after it
    int start_col = 0, start_row = 0, end_col = 0, end_row = 0;
};
static drawn_line last_line;

// A flood's lines are held back from the grid: each printable ASCII line that fits a row and
// starts below the area (so it scrolls) is kept as its text and runs. Of those only the
// newest area-height can still be seen: an older one goes to the scrollback as text, with no
// cell drawn, and the grid's own rows go there before them. Whatever next looks at the grid
// or the scrollback catches up (grid_catch_up): the rows scroll and the held ones are drawn,
// as if each line had been. The output position and the cursor are never held back.
namespace {
// A held row: its text and runs live in the ring's slot of the same number.
struct held_row {
    char* text;
    scrollback_run* runs;
    std::uint16_t length = 0, run_count = 0;
};
struct held_output {
    // A ring of area slots, each of cols bytes of text and cols runs (a held row is at most
    // the width, and a run takes at least one of its characters): a flood's rows are copied
    // in and out, never allocated.
    std::vector<char> text;
    std::vector<scrollback_run> runs;
    std::vector<held_row> rows;
    std::size_t slots = 0;        // rows.size()
    std::size_t first = 0, count = 0;
    int area = 0;                 // rows of the output area while lines are held
    int cols = 0;                 // the width of a slot
    bool grid_gone = false;       // every row of the area's grid has gone to the scrollback
    bool line_last = false;       // last_line is a held line: its row_moves come on catching up
};
held_output held;
const cell blank_output_cell = pc_cell(U' ', 7);
}  // namespace

// A held row drawn into cells for a keeper other than the scrollback.
[[gnu::noinline]] static void send_held_row_cells(const held_row& row) {
    std::vector<cell> cells(static_cast<std::size_t>(grid.stored_cols), blank_output_cell);
    for (std::size_t k = 0; k < row.run_count; ++k) {
        std::size_t end = k + 1 < row.run_count ? row.runs[k + 1].col : row.length;
        for (std::size_t c = row.runs[k].col; c < end; ++c) {
            cells[c].ch = static_cast<unsigned char>(row.text[c]);
            cells[c].style = row.runs[k].style;
        }
    }
    // The other keeper may look at the grid: it is not caught up meanwhile.
    const bool pending = grid_rows_pending;
    grid_rows_pending = false;
    row_scrolled_off(cells.data(), grid.stored_cols);
    grid_rows_pending = pending;
}

// A held row scrolled off: as text into the scrollback, or drawn into cells for another keeper.
static void send_held_row(const held_row& row) {
    if (row_scrolled_off == scrollback_keep) scrollback_keep_ascii(row.text, row.length, row.runs, row.run_count);
    else if (row_scrolled_off != nullptr) send_held_row_cells(row);
}

static void settle_held_rows() {
    grid_rows_pending = false;
    const int area = held.area;
    const int count = static_cast<int>(held.count);
    if (held.grid_gone) {
        for (int r = 0; r < area; ++r) std::fill_n(grid_row(r), grid.stored_cols, blank_output_cell);
        ++grid.row_moves;
    } else {
        scroll_up(0, 0, area - 1, screen_cols() - 1, count, blank_output_cell);
    }
    for (int i = 0; i < count; ++i) {
        const held_row& row = held.rows[(held.first + static_cast<std::size_t>(i)) % held.rows.size()];
        const int r = area - count + i;
        for (std::size_t k = 0; k < row.run_count; ++k) {
            std::size_t end = k + 1 < row.run_count ? row.runs[k + 1].col : row.length;
            write_ascii_cells(r, row.runs[k].col, row.text + row.runs[k].col, static_cast<int>(end - row.runs[k].col),
                              row.runs[k].style);
        }
    }
    held.first = held.count = 0;
    held.grid_gone = false;
    grid.dirty = true;
    if (held.line_last) last_line.row_moves = grid.row_moves;
    held.line_last = false;
}

// Gives the ring area slots of the width (the grid's size holds while rows are held: a
// resize catches up first).
static void size_held_slots(int area, int cols) {
    if (held.area == area && held.cols == cols && held.rows.size() == static_cast<std::size_t>(area)) return;
    const std::size_t slots = static_cast<std::size_t>(area), width = static_cast<std::size_t>(cols);
    held.text.assign(slots * width, ' ');
    held.runs.assign(slots * width, scrollback_run{});
    held.rows.assign(slots, held_row{});
    held.slots = slots;
    for (std::size_t i = 0; i < slots; ++i) {
        held.rows[i].text = held.text.data() + i * width;
        held.rows[i].runs = held.runs.data() + i * width;
    }
    held.area = area;
    held.cols = cols;
}

[[gnu::noinline]] static held_row& hold_new_row_at_start();
// A new row scrolled in at the bottom of the area, held: the row that leaves the top goes.
static held_row& hold_new_row() {
    if (grid_rows_pending && held.grid_gone && held.count == held.slots) [[likely]] {
        // A flood's usual row: the oldest held one goes, and its slot takes the new one.
        held_row& row = held.rows[held.first];
        send_held_row(row);
        if (++held.first == held.slots) held.first = 0;
        row.length = row.run_count = 0;
        return row;
    }
    return hold_new_row_at_start();
}

// The same until the ring is full and the grid's rows have gone.
static held_row& hold_new_row_at_start() {
    const int area = screen.scroll_bottom + 1;
    if (!grid_rows_pending) {
        size_held_slots(area, screen_cols());
        held.first = held.count = 0;
        held.grid_gone = false;
        grid_settle_rows = settle_held_rows;
        grid_rows_pending = true;
    }
    if (held.count == held.slots) {
        // The grid's rows are shown no more, nor is the oldest held one.
        if (!held.grid_gone) {
            grid_rows_pending = false;
            if (row_scrolled_off != nullptr)
                for (int r = 0; r < area; ++r) row_scrolled_off(grid_row(r), grid.stored_cols);
            held.grid_gone = true;
            grid_rows_pending = true;
        }
        send_held_row(held.rows[held.first]);
        if (++held.first == held.slots) held.first = 0;
        --held.count;
    }
    // The ring's next place, found without a division (a flood asks for it every row).
    std::size_t at = held.first + held.count;
    if (at >= held.slots) at -= held.slots;
    held_row& row = held.rows[at];
    ++held.count;
    row.length = row.run_count = 0;
    return row;
}

// The style of text in the attribute, which every held line starts from: kept, as the
// attribute seldom changes.
static const text_style& attribute_style(unsigned char attr) {
    static unsigned char kept_attr = 7;
    static text_style kept_style = style_from_pc_attribute(7);
    if (attr != kept_attr) {
        kept_style = style_from_pc_attribute(attr);
        kept_attr = attr;
    }
    return kept_style;
}

static int most_rows_below(int bottom);
static row_breaks word_breaks(const char* text, std::size_t len, int col, int cols);

// Line mode writes a held line as it would a drawn one, line end and all, so a batch run,
// whose grid nobody looks at, draws little more of a flood than the full screen does.
static void held_into_line_mode(const char* text, std::size_t len, const style_runs* runs) {
    if (!line_mode_on()) return;
    char line[text_cap];
    std::memcpy(line, text, len);
    std::memcpy(line + len, "\n\r", 2);   // the cut left room for the line end
    line_mode_add(line, len + 2, runs, grid.text_attr);
}

// Holds the line (len bytes, its line end to come) back instead of drawing it, when it may
// be; false to draw it. printable: the text is known to be printable ASCII.
static bool hold_line(const char* text, std::size_t len, const style_runs* runs, bool printable) {
    const int bottom = screen.scroll_bottom;
    const int before_col = screen.out_col, before_row = screen.out_row;
    int first_row = bottom;
    if (!screen_holds_lines) return false;
    if (len == 0) {
        // An empty line draws nothing: it only moves the output position on.
        if (!grid_rows_pending) return false;
        held_into_line_mode(text, len, runs);
        screen.out_row = std::min(screen.out_row + 1, most_rows_below(bottom));
        screen.out_col = 0;
    } else {
        if (screen.out_col != 0 || screen.out_row <= bottom || !(printable || printable_ascii(text, len))) return false;
        // The rows the line takes: cut at the edge, or with word wrap at the blanks that
        // break it (each left out).
        const std::size_t cols = static_cast<std::size_t>(screen_cols());
        row_breaks breaks;
        if (settings.word_wrap && len > cols) breaks = word_breaks(text, len, 0, screen_cols());
        // A blank that breaks the line as its last byte leaves a row the line end passes over.
        if (!breaks.empty() && breaks.back() + 1 >= len) return false;
        held_into_line_mode(text, len, runs);
        // One row for each line end since the last character: the empty lines, then this one.
        for (int blank = screen.out_row - bottom - 1; blank > 0; --blank) hold_new_row();
        text_style style = attribute_style(grid.text_attr);
        std::size_t next = 0;
        const std::size_t run_count = runs ? runs->size() : 0;
        std::size_t next_break = 0;
        int rows = 0;
        for (std::size_t from = 0; from < len; ++rows) {
            std::size_t to = std::min(len, from + cols), after = to;
            if (next_break < breaks.size() && breaks[next_break] <= to) {
                to = breaks[next_break++];
                after = to + 1;
            }
            held_row& row = hold_new_row();
            std::memcpy(row.text, text + from, to - from);
            row.length = static_cast<std::uint16_t>(to - from);
            std::uint16_t kept_runs = 0;
            for (std::size_t at = from; at < to;) {
                while (next < run_count && (*runs)[next].start <= at) style = (*runs)[next++].style;
                std::size_t end = next < run_count ? std::min<std::size_t>(to, (*runs)[next].start) : to;
                if (kept_runs == 0 || !(row.runs[kept_runs - 1].style == style))
                    row.runs[kept_runs++] = {static_cast<std::uint16_t>(at - from), style};
                at = end;
            }
            row.run_count = kept_runs;
            from = after;
        }
        screen.out_row = bottom + 1;
        screen.out_col = 0;
        if (rows > bottom + 1) {
            // Its start has scrolled off the top: it cannot be drawn over.
            set_cursor(screen.out_col, screen.out_row);
            screen.output_written = 1;
            ++output_draws;
            grid.dirty = true;
            last_line = {};
            held.line_last = false;
            return true;
        }
        first_row = bottom + 1 - rows;
    }
    set_cursor(screen.out_col, screen.out_row);
    screen.output_written = 1;
    ++output_draws;
    grid.dirty = true;
    last_line = {output_draws, 0, len > 0 ? 0 : before_col, len > 0 ? first_row : before_row, screen.out_col, screen.out_row};
    held.line_last = true;
    return true;
}

// The same at the output position, which it moves.
static draw_position draw_at_output(const char* text, std::size_t len, const style_runs* runs,
                                    const row_breaks* breaks = nullptr) {
    // Line mode writes the text as lines too; the grid stays the model.
    if (line_mode_on()) line_mode_add(text, len, runs, grid.text_attr);
    draw_position at{screen.out_col, screen.out_row};
    draw_with_runs(text, len, runs, grid.text_attr, screen.scroll_bottom, at, breaks);
    set_cursor(at.col, at.row);
    screen.output_written = 1;
    screen.out_col = at.col;
    screen.out_row = at.row;
    if (len > 0) ++output_draws;
    return at;
}
static void write_text(const char* text, const style_runs* runs);

// Where word wrapping breaks a text drawn from column col on rows of cols cells: at the last
// blank before a character that would pass the edge (a blank there is itself the break);
// a word longer than the row is cut at the edge as without wrapping, and so is a row whose
// only blank is its first cell.
static row_breaks word_breaks(const char* text, std::size_t len, int col, int cols) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    row_breaks breaks;
    std::size_t blank = none;   // the last blank on this row, and the column after it
    int after_blank = 0;
    for (std::size_t i = 0; i < len;) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == attribute_marker) {
            i += 2;
            continue;
        }
        if (b == '\n' || b == '\r') {
            if (b == '\r') col = 0;
            blank = none;
            ++i;
            continue;
        }
        int width = 1;
        std::size_t bytes = 1;
        if (b < 0x20 || b >= 0x7f) {
            char32_t ch = b;
            bytes = static_cast<std::size_t>(decode_client_char(text + i, len - i, &ch));
            width = char_width(ch);
        }
        if (width > 0 && col + width > cols) {
            if (b == ' ') {
                breaks.push_back(i);
                col = 0;
                blank = none;
                i += bytes;
                continue;
            }
            if (blank != none) {
                breaks.push_back(blank);
                col -= after_blank;
            }
            blank = none;
            if (col + width > cols) col = 0;
        }
        if (b == ' ' && col > 0) {
            blank = i;
            after_blank = col + 1;
        }
        col += width;
        i += bytes;
    }
    return breaks;
}

// Cuts an over-long text rather than its line end, so the next line starts on a new row.
static void write_line(const char* text, std::size_t length, const style_runs* runs, bool printable) {
    last_line = {};
    if (!settings.output_echo) return;
    std::size_t len = utf8_safe_cut(text, length, shown_text_chars);
    if (hold_line(text, len, runs, printable)) return;
    char line[text_cap];
    std::memcpy(line, text, len);
    std::memcpy(line + len, "\n\r", 3);   // the cut left room for the line end and the terminator
    const int before_col = screen.out_col, before_row = screen.out_row;
    row_breaks breaks;
    if (settings.word_wrap) breaks = word_breaks(line, len, screen.out_col, screen_cols());
    draw_position at = draw_at_output(line, len + 2, runs, settings.word_wrap ? &breaks : nullptr);
    // An empty line starts where the output stood; a line whose start went off the top
    // cannot be drawn over.
    if (len > 0 && at.first_row < 0) return;
    last_line = {output_draws, grid.row_moves, len > 0 ? at.first_col : before_col, len > 0 ? at.first_row : before_row,
                 at.col, at.row};
}

unsigned long long screen_last_line_mark() { return last_line.mark; }

bool screen_take_back_line(unsigned long long mark) {
    grid_catch_up();
    if (mark == 0 || mark != last_line.mark || mark != output_draws || grid.row_moves != last_line.row_moves ||
        screen.out_col != last_line.end_col || screen.out_row != last_line.end_row) {
        if (line_mode_on()) line_mode_take_back_line(mark, false);
        return false;
    }
    // Nothing was drawn after it: the rows from its start to the output position hold it alone.
    const cell blank = pc_cell(U' ', 7);
    const int last = std::min(last_line.end_row, screen.scroll_bottom);
    for (int r = last_line.start_row; r <= last; ++r) {
        cell* cells = grid_row(r);
        for (int c = r == last_line.start_row ? last_line.start_col : 0; c < grid.stored_cols; ++c) cells[c] = blank;
    }
    grid.dirty = true;
    screen.out_col = last_line.start_col;
    screen.out_row = last_line.start_row;
    last_line = {};
    if (line_mode_on()) line_mode_take_back_line(mark, true);
    return true;
}

void screen_keep_open_line(unsigned long long mark) {
    if (line_mode_on() && mark != 0 && mark == last_line.mark) line_mode_keep_last_line(mark);
}

void screen_write_line(const char* text) { write_line(text, std::strlen(text), nullptr, false); }

void screen_write_styled_line(const char* text, const style_runs& runs) { write_line(text, std::strlen(text), &runs, false); }

void screen_write_styled_line(const char* text, std::size_t length, const style_runs& runs, bool printable) {
    assert(std::strlen(text) == length);   // a debug build checks what the callers measured
    assert(!printable || printable_ascii(text, length));
    write_line(text, length, &runs, printable);
}

void screen_write(const char* text) { write_text(text, nullptr); }

void screen_write_styled(const char* text, const style_runs& runs) { write_text(text, &runs); }

static void write_text(const char* text, const style_runs* runs) {
    if (!settings.output_echo) return;
    // Nothing to draw: held lines stay held.
    if (text[0] == '\0' && grid_rows_pending && !line_mode_on()) {
        set_cursor(screen.out_col, screen.out_row);
        screen.output_written = 1;
        return;
    }
    draw_at_output(text, std::strlen(text), runs);
}

// How far below the area line ends may take the row: past that, every kept row would be
// blank anyway (the whole area and all the scrollback keeps).
static int most_rows_below(int bottom) { return 2 * (bottom + 1) + scrollback_limit(); }

// Scrolls rows 0 to bottom up until row is the bottom one: one row per line end since the
// last character drawn, so an empty line is an empty row here and in the scrollback.
// The rows scrolled.
static int scroll_to_bottom(int& row, int bottom) {
    const int scrolled = row - bottom;
    for (int lines = scrolled; lines > 0;) {
        int step = std::min(lines, bottom + 1);
        scroll_up(0, 0, bottom, screen_cols() - 1, step, pc_cell(U' ', 7));
        lines -= step;
    }
    row = bottom;
    return scrolled;
}

// Draws text (len bytes) at the position, scrolling rows 0 to bottom. Without runs every
// character takes attr (or the attribute a marker set); with runs each byte takes its run's
// style until a marker sets another. A marker lasts only for this text.
static void draw_with_runs(const char* text, const std::size_t len, const style_runs* runs, unsigned char attr, int bottom,
                           draw_position& at, const row_breaks* breaks) {
    text_style style = style_from_pc_attribute(attr);
    constexpr std::size_t no_change = static_cast<std::size_t>(-1);
    // The next run to take and the offset where it starts (no_change past the last): one
    // test a step, rather than three, in the loops a coloured line takes many times.
    std::size_t next_run = 0;
    auto start_of_next = [&] { return runs && next_run < runs->size() ? std::size_t{(*runs)[next_run].start} : no_change; };
    std::size_t next_change = start_of_next();
    int col = at.col;
    int row = at.row;
    int first_col = 0, first_row = -1;
    int scrolled_after_first = 0;
    // Before each write: the first character's place, and the scrolls that move it after.
    auto note_first = [&] {
        if (first_row < 0) {
            first_row = row;
            first_col = col;
        }
    };
    auto scroll_down_to = [&](int& r) {
        int n = scroll_to_bottom(r, bottom);
        if (first_row >= 0) scrolled_after_first += n;
    };
    std::size_t next_break_at = 0;
    auto next_break = [&] { return breaks && next_break_at < breaks->size() ? (*breaks)[next_break_at] : no_change; };
    std::size_t i = 0;
    while (i < len) {
        while (next_change <= i) {
            style = (*runs)[next_run++].style;
            next_change = start_of_next();
        }
        if (next_break() == i) {
            // A word-wrap break: the blank is left out and the text goes on at the next row.
            ++next_break_at;
            ++row;
            col = 0;
            ++i;
            continue;
        }
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == attribute_marker) {
            if (i + 1 >= len) break;
            attr = static_cast<unsigned char>(text[i + 1]);
            style = style_from_pc_attribute(attr);
            i += 2;
            continue;
        }
        if (b == '\n' || b == '\r') {
            if (b == '\n') row = std::min(row + 1, most_rows_below(bottom));
            else col = 0;
            ++i;
            continue;
        }
        if (b >= 0x20 && b < 0x7f) {
            // Printable ASCII up to the row's end or the next style change, in one write.
            if (col + 1 > screen_cols()) {
                ++row;
                col = 0;
            }
            if (row > bottom && col == 0) scroll_down_to(row);
            std::size_t stop = std::min(len, i + static_cast<std::size_t>(screen_cols() - col));
            stop = std::min({stop, next_change, next_break()});
            std::size_t end = i + 1;
            while (end < stop && static_cast<unsigned char>(text[end]) >= 0x20 && static_cast<unsigned char>(text[end]) < 0x7f) ++end;
            note_first();
            write_ascii_cells(row, col, text + i, static_cast<int>(end - i), style);
            col += static_cast<int>(end - i);
            i = end;
            continue;
        }
        char32_t ch = b;
        i += static_cast<std::size_t>(decode_client_char(text + i, len - i, &ch));
        int width = char_width(ch);
        if (width == 0) {
            // A combining mark joins the character drawn before it on this row.
            if (col > 0 && row <= bottom) add_cell_mark(row, col - 1, ch);
            continue;
        }
        // A wide character never splits across rows.
        if (col + width > screen_cols()) {
            ++row;
            col = 0;
        }
        // The scroll comes only when a character is about to land below the area.
        if (row > bottom && col == 0) scroll_down_to(row);
        note_first();
        write_styled_cell(row, col, ch, width, style);
        col += width;
    }
    at.col = col;
    at.row = row;
    at.first_col = first_col;
    at.first_row = first_row < 0 || first_row - scrolled_after_first < 0 ? -1 : first_row - scrolled_after_first;
}

void draw_text(const char* text) { draw_at_cursor(text, nullptr, grid.text_attr, screen.scroll_bottom); }

void draw_styled_text(const char* text, const style_runs& runs) {
    draw_at_cursor(text, &runs, grid.text_attr, screen.scroll_bottom);
}

void redraw_status_line() {
    int saved_col = cursor_col();
    int saved_row = cursor_row();
    fill_row(status_row(), pc_cell(U' ', status_attribute));
    set_cursor(0, status_row());
    // Its row lies below the output area, so the whole screen is the area it draws in.
    draw_at_cursor(screen.status_text, nullptr, status_attribute, screen_rows() - 1);
    set_cursor(saved_col, saved_row);
    // Line mode has no status row: a new text is said as a line.
    if (line_mode_on()) line_mode_announce_status(screen.status_text);
}

int status_row() { return screen_rows() - 2; }
int input_row() { return screen_rows() - 1; }
int screen_output_cols() { return screen_cols(); }
int screen_output_rows() { return status_row() - screen.area_rows; }

// Moves the bottom of the output area to new_bottom on a grid of cols x rows (resized when
// that differs): rows of text below it scroll off the top, free rows under the text take the
// newest kept rows back. The rows from the area's end down are cleared.
static void fit_output_area(int cols, int rows, int new_bottom) {
    grid_catch_up();
    scrollback_to_live();
    int old_bottom = screen.scroll_bottom;
    bool resized = cols != screen_cols() || rows != screen_rows();
    // The last row holding text: the output position rests below it after a line end.
    int last_text = std::min(screen.out_col > 0 ? screen.out_row : screen.out_row - 1, old_bottom);
    int cleared_end = resized ? screen_rows() : status_row();
    for (int r = old_bottom + 1; r < cleared_end; ++r) fill_row(r, pc_cell(U' ', 7));
    if (last_text > new_bottom) {
        int shift = last_text - new_bottom;
        scroll_up(0, 0, old_bottom, screen_cols() - 1, shift, pc_cell(U' ', 7));
        screen.out_row -= shift;
        last_text -= shift;
    }
    if (resized) grid_set_size(cols, rows);
    for (int r = new_bottom + 1; r < status_row(); ++r) fill_row(r, pc_cell(U' ', 7));
    screen.scroll_bottom = new_bottom;
    last_line = {};
    // Rows under the text are free: the newest kept rows come back above it.
    int back = std::min(new_bottom - last_text, scrollback_size());
    if (back > 0) {
        scroll_rows_down(0, new_bottom, back);
        for (int r = back - 1; r >= 0; --r) scrollback_take_newest(grid_row(r), grid.stored_cols);
        screen.out_row += back;
    }
    screen.out_row = std::min(screen.out_row, new_bottom + 1);
    screen.out_col = std::min(screen.out_col, cols);
    if (resized) redraw_status_line();
    grid.dirty = true;
}

void screen_layout(int cols, int rows) {
    cols = std::max(cols, min_screen_cols);
    rows = std::max(rows, min_screen_rows);
    if (cols == screen_cols() && rows == screen_rows()) return;
    fit_output_area(cols, rows, rows - 3 - screen.area_rows);
}

void screen_set_area_rows(int count) {
    count = std::clamp(count, 0, status_area_max_rows);
    if (count == screen.area_rows) return;
    screen.area_rows = count;
    fit_output_area(screen_cols(), screen_rows(), status_row() - 1 - count);
}

void screen_draw_area_row(int index, const char* text) {
    if (index < 0 || index >= screen.area_rows) return;
    // Line mode has no status area on screen: a row whose text changed is said as a line.
    if (line_mode_on()) line_mode_announce_area_row(index, text);
    int row = screen_output_rows() + index;
    fill_row(row, pc_cell(U' ', 7));
    const text_style plain = style_from_pc_attribute(7);
    std::size_t len = std::strlen(text);
    int col = 0;
    for (std::size_t i = 0; i < len;) {
        char32_t ch = U' ';
        i += static_cast<std::size_t>(decode_client_char(text + i, len - i, &ch));
        if (ch < 0x20 || ch == 0x7f) ch = U' ';
        int width = char_width(ch);
        if (width == 0) {
            if (col > 0) add_cell_mark(row, col - 1, ch);
            continue;
        }
        if (col + width > screen_cols()) break;
        write_styled_cell(row, col, ch, width, plain);
        col += width;
    }
    grid.dirty = true;
}

// A message the client showed while the view was scrolled back: the status row shows it
// there too, where the player is looking, until the view moves.
static std::string view_message;

void screen_note_message(const char* text) {
    // Asked without catching up: a message in a flood (a replay's sends) keeps its lines held.
    if (settings.output_echo && scrollback_viewing_back()) view_message = text;
}

// Writes text into row from column col on in the attribute, up to the row's end; the
// column after it.
static int put_note_text(cell* row, int col, const char* text, unsigned char attr) {
    std::size_t len = std::strlen(text);
    std::size_t i = 0;
    while (i < len && col < screen_cols()) {
        if (static_cast<unsigned char>(text[i]) == attribute_marker) {
            i += 2;   // the message's own colours stay on the live screen
            continue;
        }
        char32_t ch;
        i += static_cast<std::size_t>(decode_client_char(text + i, len - i, &ch));
        int width = char_width(ch);
        if (width <= 0 || ch < 0x20 || col + width > screen_cols()) continue;
        row[col] = pc_cell(ch, attr);
        if (width == 2) {
            row[col].width = 2;
            row[col + 1] = pc_cell(U' ', attr);
            row[col + 1].width = 0;
        }
        col += width;
    }
    return col;
}

// The scrolled view's note on the status row, at its right end; a message shown meanwhile
// at its left, the note shortened (or left out) when both do not fit.
static void draw_view_note(cell* row) {
    char note[80];
    format_text(note, sizeof note, " SCROLLED BACK: %d rows below, End returns ", scrollback_view_back());
    int end = 0;
    if (!view_message.empty()) end = put_note_text(row, 0, (view_message + " ").c_str(), 0x1F);
    int len = static_cast<int>(std::strlen(note));
    if (end > 0 && end + len > screen_cols()) {
        format_text(note, sizeof note, " SCROLLED BACK ");
        len = static_cast<int>(std::strlen(note));
    }
    if (end + len > screen_cols() && end > 0) return;
    put_note_text(row, std::max(0, screen_cols() - len), note, 0x1F);
}

int screen_split_rows() {
    if (scrollback_view_back() == 0) return 0;
    return std::max(3, screen_output_rows() / 4);
}

// The grid row shown in row r of the live split (the split's rows count from its top):
// the newest rows of text, the split's bottom on the row the output has reached.
static int split_grid_row(int r, int split) {
    int last_text = screen.out_col > 0 ? screen.out_row : screen.out_row - 1;
    last_text = std::clamp(last_text, split - 1, screen.scroll_bottom);
    return last_text - split + 1 + r;
}

const cell* screen_shown_row(int r) {
    static std::vector<cell> shown;
    int back = scrollback_view_back();
    if (back == 0) view_message.clear();   // the view came back: its message went with it
    // The status area shows what it shows, scrolled back or not.
    if (back == 0 || r < 0 || r > status_row() || (r >= screen_output_rows() && r < status_row())) return grid_row(r);
    shown.resize(static_cast<std::size_t>(grid.stored_cols));
    if (r == status_row()) {
        std::copy_n(grid_row(r), grid.stored_cols, shown.begin());
        draw_view_note(shown.data());
        return shown.data();
    }
    // While scrolled back the bottom rows keep showing the live text, under a divider.
    const int split = screen_split_rows();
    const int split_top = screen_output_rows() - split;
    if (r >= split_top) return grid_row(split_grid_row(r - split_top, split));
    if (r == split_top - 1) {
        std::fill(shown.begin(), shown.end(), pc_cell(U'\u2500', 7));
        return shown.data();
    }
    int kept = scrollback_size();
    int index = kept - back + r;
    if (index >= kept) return grid_row(index - kept);
    scrollback_row_cells(index, shown.data(), grid.stored_cols);
    if (index == scrollback_marked_row())
        for (int c = 0; c < screen_cols(); ++c) shown[static_cast<std::size_t>(c)].style.flags ^= style_reverse;
    return shown.data();
}

std::string screen_shown_row_text(int r) {
    if (r < 0 || r >= screen_rows()) return {};
    return cells_text(screen_shown_row(r), screen_cols());
}

int screen_page_rows() { return std::max(1, screen_output_rows() - 2); }

void screen_scroll_view(int rows) {
    view_message.clear();
    scrollback_scroll_view(rows);
    grid.dirty = true;
}

void screen_view_live() {
    if (scrollback_view_back() == 0) return;
    scrollback_to_live();
    grid.dirty = true;
}

int screen_search_back(const char* text, int from) {
    int kept = scrollback_size();
    int index = scrollback_find_back(text, from);
    if (index < 0) return -1;
    // The found row in the middle of the area, or as near to it as the kept rows allow.
    scrollback_set_view_back(kept - index + screen_output_rows() / 2);
    scrollback_set_mark(index);
    grid.dirty = true;
    return index;
}

void reset_screen() {
    grid_catch_up();
    screen_holds_lines = true;
    screen = screen_state{};
    last_line = {};
    screen.scroll_bottom = status_row() - 1;
}
