// The in-memory cell grid and the hardware cursor. The cell writes never interpret control
// bytes; only the teletype writes (tty_write) give CR, LF, BS and BEL their meaning.
#include "console/cells.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "base/utf8.h"

// Keeps the screen as a grid of styled cells in memory and carries out writes, scrolls and cursor
// moves on it. A screen row is found through slot_of_row, so full-width scrolls turn that index
// round, while narrower ones copy cells. Drawing functions settle held-back rows through
// grid_catch_up before they touch the cells, and set dirty once something changed; scrolls, clears
// and resizes also count up row_moves. Teletype output is decoded one character at a time and ends
// in the same cell writes and scrolls. The index starts with each row in its own slot.
cell_grid::cell_grid()
    : cells(static_cast<std::size_t>(default_screen_cols * default_screen_rows), pc_cell(U' ', 7)),
      slot_of_row(default_screen_rows) {
    std::iota(slot_of_row.begin(), slot_of_row.end(), 0);
}

cell_grid grid;
// Called by scroll_up while the leaving row is still intact, with a pointer into the grid's own
// cells that are cleared right afterwards. While it is null, such rows are dropped.
void (*row_scrolled_off)(const cell* cells, int count) = nullptr;
bool grid_rows_pending = false;
// Has to be set before grid_rows_pending becomes true, since grid_catch_up calls it without a null
// test.
void (*grid_settle_rows)() = nullptr;

int screen_cols() { return grid.cols; }
int screen_rows() { return grid.rows; }

// The row is not range-checked; callers do that. With 80 stored columns, a row in slot 3 starts at
// cell 240. The pointer goes stale when a resize replaces the cells, and after a scroll it may
// belong to another screen row.
cell* grid_row(int row) {
    grid_catch_up();
    return grid.cells.data() + static_cast<std::size_t>(grid.slot_of_row[static_cast<std::size_t>(row)]) *
                                   static_cast<std::size_t>(grid.stored_cols);
}

void grid_set_size(int cols, int rows) {
    grid_catch_up();
    cols = std::max(cols, min_screen_cols);
    rows = std::max(rows, min_screen_rows);
    if (cols == grid.cols && rows == grid.rows) return;
    // The stored width never shrinks: going from 120 to 80 columns keeps 120 cells in each row,
    // which is what brings the hidden ones back on widening.
    int stored = std::max(cols, grid.stored_cols);
    std::vector<cell> cells(static_cast<std::size_t>(stored) * static_cast<std::size_t>(rows), pc_cell(U' ', 7));
    // Rows are read through the old index and laid down in screen order, so this has to come
    // before the cells are replaced. That order is also why the index can restart as 0, 1, 2 and
    // so on.
    for (int r = 0; r < rows && r < grid.rows; ++r)
        std::copy_n(grid_row(r), grid.stored_cols, cells.begin() + static_cast<std::ptrdiff_t>(r) * stored);
    grid.cells = std::move(cells);
    grid.slot_of_row.resize(static_cast<std::size_t>(rows));
    std::iota(grid.slot_of_row.begin(), grid.slot_of_row.end(), 0);
    grid.stored_cols = stored;
    grid.cols = cols;
    grid.rows = rows;
    // A wide character cut by the new right edge shows as a blank.
    for (int r = 0; r < rows; ++r) {
        cell& last = grid_row(r)[cols - 1];
        if (last.width == 2) {
            last.ch = U' ';
            cell_clear_marks(last);
            last.width = 1;
        }
    }
    // The limits are cols and rows themselves, not one less, because the cursor may rest just past
    // either edge.
    grid.cursor_col = std::min(grid.cursor_col, cols);
    grid.cursor_row = std::min(grid.cursor_row, rows);
    grid.dirty = true;
    ++grid.row_moves;
}

cell pc_cell(char32_t ch, unsigned char attr) {
    cell c;
    c.ch = ch;
    c.style = style_from_pc_attribute(attr);
    return c;
}

static bool on_grid(int row, int col) {
    return row >= 0 && row < grid.rows && col >= 0 && col < grid.cols;
}

void clear_screen() {
    grid_catch_up();
    // The index can stay as it is, since after the fill every slot holds the same blanks.
    std::fill(grid.cells.begin(), grid.cells.end(), pc_cell(U' ', grid.text_attr));
    grid.cursor_row = 0;
    grid.cursor_col = 0;
    grid.dirty = true;
    ++grid.row_moves;
}

void clear_row(char32_t ch, int row) { fill_row(row, pc_cell(ch, grid.text_attr)); }

// A row off the screen changes nothing, the cursor included. The fill covers the stored width, so
// columns hidden by a narrower screen do not return with old text.
void fill_row(int row, cell fill) {
    if (row < 0 || row >= grid.rows) return;
    std::fill_n(grid_row(row), grid.stored_cols, fill);
    grid.cursor_row = row;
    grid.cursor_col = 0;
    grid.dirty = true;
}

// The cursor may rest one column past the right edge (after the last column was written)
// and one row below the screen (a line feed past the bottom); nothing is drawn there.
void set_cursor(int col, int row) {
    col = col < 0 ? 0 : (col > grid.cols ? grid.cols : col);
    row = row < 0 ? 0 : (row > grid.rows ? grid.rows : row);
    // An unmoved cursor leaves dirty alone.
    if (col == grid.cursor_col && row == grid.cursor_row) return;
    grid.cursor_col = col;
    grid.cursor_row = row;
    grid.dirty = true;
}

int cursor_row() { return grid.cursor_row; }
int cursor_col() { return grid.cursor_col; }

// A cell that is half of a wide character loses the character: both halves become blanks.
static void break_wide(int row, int col) {
    // Only the neighbouring half is rewritten; the cell at col keeps its own character and width.
    // The right-hand test goes by stored_cols, as the second half may lie beyond the visible edge.
    cell* line = grid_row(row);
    if (line[col].width == 0 && col > 0 && line[col - 1].width == 2) {
        line[col - 1].ch = U' ';
        cell_clear_marks(line[col - 1]);
        line[col - 1].width = 1;
    }
    if (line[col].width == 2 && col + 1 < grid.stored_cols && line[col + 1].width == 0) {
        line[col + 1].ch = U' ';
        line[col + 1].width = 1;
    }
}

// The rectangle is clipped to the screen first, and an empty one or a count of zero or less does
// nothing. After clipping, the full width is handled by turning slots and a narrower rectangle by
// copying cells.
void scroll_up(int top, int left, int bottom, int right, int lines, cell fill) {
    grid_catch_up();
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom >= grid.rows) bottom = grid.rows - 1;
    if (right >= grid.cols) right = grid.cols - 1;
    if (top > bottom || left > right || lines <= 0) return;
    ++grid.row_moves;
    if (left == 0 && right == grid.cols - 1) {
        // The whole width: the rows' slots turn round and the uncovered ones are cleared;
        // no cell moves. Rows leaving the top of the screen are kept in the scrollback.
        int moved = std::min(lines, bottom - top + 1);
        // The leaving rows are handed over from the top down, before the index turns and their
        // slots are cleared for reuse.
        if (top == 0 && row_scrolled_off != nullptr)
            for (int r = 0; r < moved; ++r) row_scrolled_off(grid_row(r), grid.stored_cols);
        auto first = grid.slot_of_row.begin() + top;
        // With rows 0 to 4 and two lines, slots 0 1 2 3 4 become 2 3 4 0 1; rows 3 and 4 now hold
        // the old top slots and are filled next.
        std::rotate(first, first + moved, grid.slot_of_row.begin() + bottom + 1);
        for (int r = bottom - moved + 1; r <= bottom; ++r) std::fill_n(grid_row(r), grid.stored_cols, fill);
        grid.dirty = true;
        return;
    }
    // A wide character across the rectangle's side edges would be cut in two by the move.
    for (int r = top; r <= bottom; ++r) {
        break_wide(r, left);
        break_wide(r, right);
    }
    const std::size_t width = static_cast<std::size_t>(right - left + 1);
    // Going from the top down reads each source row before it is overwritten. When lines is at
    // least the height, no source row is left and the whole rectangle is filled.
    for (int r = top; r <= bottom; ++r) {
        int from = r + lines;
        if (from <= bottom)
            std::copy_n(grid_row(from) + left, width, grid_row(r) + left);
        else
            std::fill_n(grid_row(r) + left, width, fill);
    }
    grid.dirty = true;
}

void scroll_rows_down(int top, int bottom, int lines) {
    grid_catch_up();
    top = std::max(top, 0);
    bottom = std::min(bottom, grid.rows - 1);
    if (top > bottom || lines <= 0) return;
    ++grid.row_moves;
    int moved = std::min(lines, bottom - top + 1);
    auto first = grid.slot_of_row.begin() + top;
    auto last = grid.slot_of_row.begin() + bottom + 1;
    // The reverse turn: with rows 0 to 4 and two lines, slots 0 1 2 3 4 become 3 4 0 1 2, and rows
    // 0 and 1 are cleared. Rows pushed off the bottom are lost; the scrollback hook is not called.
    std::rotate(first, last - moved, last);
    for (int r = top; r < top + moved; ++r) std::fill_n(grid_row(r), grid.stored_cols, pc_cell(U' ', 7));
    grid.dirty = true;
}

void write_styled_cell(int row, int col, char32_t ch, int width, const text_style& style) {
    if (!on_grid(row, col)) return;
    cell& c = grid_row(row)[col];
    if (width == 1 && c.width == 1) {
        // The common case: one narrow character over another.
        c.ch = ch;
        cell_clear_marks(c);
        c.style = style;
        grid.dirty = true;
        return;
    }
    // Tested before anything is changed, so a wide character that does not fit leaves the old
    // cells whole.
    if (width == 2 && col + 1 >= grid.cols) return;
    // Has to run before c.width is set, as it reads the old width to find the other half.
    break_wide(row, col);
    c.ch = ch;
    cell_clear_marks(c);
    c.width = width == 2 ? 2 : 1;
    c.style = style;
    if (width == 2) {
        // The second column may hold the first half of another wide character, whose remaining
        // half would be left alone at col + 2.
        break_wide(row, col + 1);
        cell& second = grid_row(row)[col + 1];
        second = c;
        second.ch = U' ';
        second.width = 0;
    }
    grid.dirty = true;
}

void write_ascii_cells(int row, int col, const char* text, int count, const text_style& style) {
    // Only the row is tested here; columns are clipped one by one, so "abcd" written at column -2
    // shows "cd" from column 0.
    if (!on_grid(row, 0)) return;
    cell* line = grid_row(row);
    for (int k = 0; k < count; ++k) {
        int c = col + k;
        if (c < 0 || c >= grid.cols) continue;
        cell& here = line[c];
        // Half of a wide character takes the slower path, which also blanks its other half.
        if (here.width != 1) {
            write_styled_cell(row, c, static_cast<unsigned char>(text[k]), 1, style);
            continue;
        }
        here.ch = static_cast<unsigned char>(text[k]);
        cell_clear_marks(here);
        here.style = style;
    }
    grid.dirty = true;
}

void write_cell(int row, int col, char32_t ch, unsigned char attr) {
    write_styled_cell(row, col, ch, 1, style_from_pc_attribute(attr));
}

void add_cell_mark(int row, int col, char32_t mark) {
    if (!on_grid(row, col)) return;
    // A mark aimed at the second half of a wide character goes to the first half, where the
    // character is kept.
    if (grid_row(row)[col].width == 0 && col > 0) --col;
    cell_add_mark(grid_row(row)[col], mark);
    grid.dirty = true;
}

void cell_add_mark(cell& c, char32_t mark) {
    // The search stops at the last place even when that is taken: three marks fill places 0 to 2,
    // and a fourth overwrites place 2.
    int at = 0;
    while (at < cell_marks_max - 1 && c.marks[at] != 0) ++at;
    c.marks[at] = mark;
}

// A teletype line feed on the last row scrolls the whole screen, as a console does.
static void tty_line_feed() {
    // Also true for a cursor resting below the screen, which ends on the last row after a single
    // scroll. The column is left alone, since only CR resets it.
    if (grid.cursor_row >= grid.rows - 1) {
        scroll_up(0, 0, grid.rows - 1, grid.cols - 1, 1, cell{});
        grid.cursor_row = grid.rows - 1;
    } else {
        ++grid.cursor_row;
    }
}

static void tty_char(char32_t ch) {
    switch (ch) {
    case U'\r': grid.cursor_col = 0; break;
    case U'\n': tty_line_feed(); break;
    case U'\b':
        if (grid.cursor_col > 0) --grid.cursor_col;
        break;
    case U'\a': ++grid.pending_bells; break;
    default: {
        int width = char_width(ch);
        if (width == 0) {
            // The mark belongs to the character just written, left of the cursor. At column 0 the
            // target is column -1, which add_cell_mark ignores.
            add_cell_mark(grid.cursor_row, grid.cursor_col - 1, ch);
            break;
        }
        // Wrapping waits for the next character. On 80 columns a narrow one at column 79 fits and
        // leaves the cursor at 80, and the one after it wraps; a wide one at 79 wraps at once.
        if (grid.cursor_col + width > grid.cols) {
            grid.cursor_col = 0;
            tty_line_feed();
        }
        // Reached when set_cursor left the cursor below the screen and no wrap has brought it
        // back; one scroll makes room on the last row.
        if (grid.cursor_row >= grid.rows) {
            grid.cursor_row = grid.rows;
            tty_line_feed();
        }
        // The character takes the cell's colour that is already there.
        write_styled_cell(grid.cursor_row, grid.cursor_col, ch, width, grid_row(grid.cursor_row)[grid.cursor_col].style);
        grid.cursor_col += width;
        break;
    }
    }
    grid.dirty = true;
}

void tty_write(const char* text) { tty_write_bytes(text, static_cast<int>(std::strlen(text))); }

void tty_write_bytes(const char* bytes, int count) {
    std::size_t len = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::size_t i = 0;
    while (i < len) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r' || b == '\n' || b == '\b' || b == '\a') {
            tty_char(b);
            ++i;
            continue;
        }
        char32_t ch;
        // The loop ends only because the decoder reports at least one byte used for each
        // character.
        i += static_cast<std::size_t>(decode_client_char(bytes + i, len - i, &ch));
        tty_char(ch);
    }
}

std::string cells_text(const cell* cells, int count) {
    std::string text;
    std::size_t kept = 0;
    for (int i = 0; i < count; ++i) {
        const cell& c = cells[i];
        if (c.width == 0) continue;
        utf8_append(text, c.ch);
        for (char32_t m : c.marks)
            if (m) utf8_append(text, m);
        // kept marks the end of the last cell that shows something, and the text is cut there. A
        // blank carrying a mark counts as shown; a blank with only a style does not.
        if (c.ch != U' ' || c.marks[0]) kept = text.size();
    }
    text.resize(kept);
    return text;
}

std::string memory_row_text(int row) {
    if (row < 0 || row >= grid.rows) return {};
    return cells_text(grid_row(row), grid.cols);
}

// Positions off the grid read as 0 here and in memory_char, and as a default style in
// memory_style.
unsigned char memory_attr(int row, int col) { return on_grid(row, col) ? pc_attribute_of(grid_row(row)[col].style) : 0; }
text_style memory_style(int row, int col) { return on_grid(row, col) ? grid_row(row)[col].style : text_style{}; }
char32_t memory_char(int row, int col) { return on_grid(row, col) ? grid_row(row)[col].ch : 0; }

void reset_cells() {
    // Held-back rows are settled into the old grid first, so they do not turn up later on the
    // blank one. The new grid also starts row_moves and pending_bells from 0.
    grid_catch_up();
    grid = cell_grid{};
}
