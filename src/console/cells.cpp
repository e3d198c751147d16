// The in-memory cell grid and the hardware cursor. The cell writes never interpret control
// bytes; only the teletype writes (tty_write) give CR, LF, BS and BEL their meaning.
#include "console/cells.h"

#include <algorithm>
#include <cstring>


cell_grid grid;

static bool on_grid(int row, int col) {
    return row >= 0 && row < screen_rows && col >= 0 && col < screen_cols;
}

void clear_screen() {
    for (auto& row : grid.cells)
        for (auto& c : row) c = cell{' ', grid.text_attr};
    grid.cursor_row = 0;
    grid.cursor_col = 0;
    grid.dirty = true;
}

void clear_row(unsigned char ch, int row) {
    if (row < 0 || row >= screen_rows) return;
    for (auto& c : grid.cells[row]) c = cell{ch, grid.text_attr};
    grid.cursor_row = row;
    grid.cursor_col = 0;
    grid.dirty = true;
}

// The cursor may rest one column past the right edge (after the last column was written)
// and one row below the screen (a line feed past the bottom); nothing is drawn there.
void set_cursor(int col, int row) {
    col = col < 0 ? 0 : (col > screen_cols ? screen_cols : col);
    row = row < 0 ? 0 : (row > screen_rows ? screen_rows : row);
    if (col == grid.cursor_col && row == grid.cursor_row) return;
    grid.cursor_col = col;
    grid.cursor_row = row;
    grid.dirty = true;
}

int cursor_row() { return grid.cursor_row; }
int cursor_col() { return grid.cursor_col; }

void scroll_up(int top, int left, int bottom, int right, int lines, cell fill) {
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom >= screen_rows) bottom = screen_rows - 1;
    if (right >= screen_cols) right = screen_cols - 1;
    if (top > bottom || left > right || lines <= 0) return;
    // Whole row pieces at a time: in a flood every shown line scrolls the output area.
    const std::size_t width = static_cast<std::size_t>(right - left + 1);
    for (int r = top; r <= bottom; ++r) {
        int from = r + lines;
        if (from <= bottom)
            std::memcpy(&grid.cells[r][left], &grid.cells[from][left], width * sizeof(cell));
        else
            std::fill_n(&grid.cells[r][left], width, fill);
    }
    grid.dirty = true;
}

void write_cell(int row, int col, unsigned char ch, unsigned char attr) {
    if (!on_grid(row, col)) return;
    grid.cells[row][col] = cell{ch, attr};
    grid.dirty = true;
}

// A teletype line feed on the last row scrolls the whole screen, as a console does.
static void tty_line_feed() {
    if (grid.cursor_row >= screen_rows - 1) {
        scroll_up(0, 0, screen_rows - 1, screen_cols - 1, 1, cell{});
        grid.cursor_row = screen_rows - 1;
    } else {
        ++grid.cursor_row;
    }
}

static void tty_byte(unsigned char b) {
    switch (b) {
    case '\r': grid.cursor_col = 0; break;
    case '\n': tty_line_feed(); break;
    case '\b':
        if (grid.cursor_col > 0) --grid.cursor_col;
        break;
    case '\a': ++grid.pending_bells; break;
    default:
        if (grid.cursor_col >= screen_cols) {
            grid.cursor_col = 0;
            tty_line_feed();
        }
        if (grid.cursor_row >= screen_rows) {
            grid.cursor_row = screen_rows;
            tty_line_feed();
        }
        // The character takes the cell's colour that is already there.
        grid.cells[grid.cursor_row][grid.cursor_col].ch = b;
        ++grid.cursor_col;
        break;
    }
    grid.dirty = true;
}

void tty_write(const char* text) { tty_write_bytes(text, static_cast<int>(std::strlen(text))); }

void tty_write_bytes(const char* bytes, int count) {
    for (int i = 0; i < count; ++i) tty_byte(static_cast<unsigned char>(bytes[i]));
}

std::string memory_row_text(int row) {
    if (row < 0 || row >= screen_rows) return {};
    std::string text;
    for (const auto& c : grid.cells[row]) text.push_back(static_cast<char>(c.ch));
    std::size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

unsigned char memory_attr(int row, int col) { return on_grid(row, col) ? grid.cells[row][col].attr : 0; }
unsigned char memory_char(int row, int col) { return on_grid(row, col) ? grid.cells[row][col].ch : 0; }

void reset_cells() { grid = cell_grid{}; }
