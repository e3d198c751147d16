#pragma once
// The cell grid, as large as the terminal (80 x 25 until told otherwise), with the hardware
// cursor. Rows are slots reached through an index, so scrolling moves indexes, not cells; a
// row keeps cells past the right edge when the grid narrows, so widening again shows them.
// A cell holds a Unicode character (with up to three combining marks), its width and a style; a wide
// character fills two cells, the second of width 0. Every cell primitive works on this grid;
// the terminal backend shows it.
#include <string>
#include <vector>

#include "base/style.h"

constexpr int default_screen_cols = 80;
constexpr int default_screen_rows = 25;
// The smallest grid laid out; a smaller terminal shows the grid's top-left part.
constexpr int min_screen_cols = 40;
constexpr int min_screen_rows = 10;

// The combining marks a cell keeps (Thai stacks a vowel and a tone mark, Vietnamese two
// marks, and a third is rare); a further one replaces the last.
constexpr int cell_marks_max = 3;

struct cell {
    char32_t ch = U' ';
    char32_t marks[cell_marks_max] = {};  // the combining marks drawn over ch, in order; 0 ends them
    unsigned char width = 1;  // 2: first half of a wide character; 0: its second half
    text_style style;
    bool operator==(const cell&) const = default;
};

// A one-column cell of a character in a PC attribute.
cell pc_cell(char32_t ch, unsigned char attr);
// The cell's character loses its marks.
inline void cell_clear_marks(cell& c) {
    for (char32_t& m : c.marks) m = 0;
}
// Adds a combining mark after the cell's others; when it has cell_marks_max, the mark
// replaces the last.
void cell_add_mark(cell& c, char32_t mark);

struct cell_grid {
    int cols = default_screen_cols;
    int rows = default_screen_rows;
    int stored_cols = default_screen_cols;  // cells each row slot holds (the widest the grid was)
    std::vector<cell> cells;                // rows slots of stored_cols cells
    std::vector<int> slot_of_row;           // screen row -> its slot
    int cursor_row = 0;
    int cursor_col = 0;
    unsigned char text_attr = 7;  // attribute of cleared cells and of drawn text
    bool dirty = true;      // changed since the backend last showed it
    unsigned long long row_moves = 0;  // scrolls, clears and resizes so far: a remembered row may have moved
    int pending_bells = 0;  // BEL bytes written by teletype output, not yet sounded
    cell_grid();            // blank, 80 x 25
};
extern cell_grid grid;

// Where a row goes that a scroll moves off the top of the screen (the scrollback sets it).
extern void (*row_scrolled_off)(const cell* cells, int count);

// The screen may hold a flood's lines back from the grid until something looks at it or
// draws on it (most of them would scroll off unseen): every grid and scrollback function
// but the cursor's catches up first, so what they show is what drawing each line would have.
extern bool grid_rows_pending;
extern void (*grid_settle_rows)();
inline void grid_catch_up() {
    if (grid_rows_pending) grid_settle_rows();
}

// The grid's size in cells.
int screen_cols();
int screen_rows();
// The cells of one screen row (stored_cols of them; only the first cols are on screen).
cell* grid_row(int row);
// Sets the size (at least the minimum): rows past the new bottom are dropped, new rows are
// blank; each row keeps its cells, new columns are blank. The cursor stays on the grid.
void grid_set_size(int cols, int rows);

// Fill every cell with (space, text_attr); cursor to row 0, column 0.
void clear_screen();
// Fill one row with (ch, text_attr); cursor to column 0 of that row.
void clear_row(char32_t ch, int row);
// Fill one row with the given cell; cursor to column 0 of that row.
void fill_row(int row, cell fill);
// Move the hardware cursor; nothing is drawn.
void set_cursor(int col, int row);
int cursor_row();
int cursor_col();
// Move the rectangle's contents up by lines rows, filling the uncovered rows with fill. Rows
// that leave the top of the screen across its whole width go to the scrollback.
void scroll_up(int top, int left, int bottom, int right, int lines, cell fill);
// Moves rows top..bottom down by lines across the whole width (their slots turn round);
// the uncovered rows at the top are blank.
void scroll_rows_down(int top, int bottom, int lines);
// Write one character without moving the cursor: width 1 or 2 (a wide character that does
// not fit before the right edge is not written); positions off the grid are ignored. A wide
// character partly overwritten loses its other half.
void write_styled_cell(int row, int col, char32_t ch, int width, const text_style& style);
// write_styled_cell of count printable ASCII characters from col on, all in one style.
void write_ascii_cells(int row, int col, const char* text, int count, const text_style& style);
// write_styled_cell of a one-column character in a PC attribute.
void write_cell(int row, int col, char32_t ch, unsigned char attr);
// Adds a combining mark to the character of a cell (cell_add_mark).
void add_cell_mark(int row, int col, char32_t mark);
// Teletype write at the hardware cursor (standard output of the line editor and others):
// a character advances the cursor, CR goes to column 0, LF down one row, BS left one column,
// BEL rings. The text is UTF-8; a byte that does not decode shows its code-page-437 glyph.
void tty_write(const char* text);
void tty_write_bytes(const char* bytes, int count);
// The characters of count cells in UTF-8 with trailing blanks stripped.
std::string cells_text(const cell* cells, int count);
// The row's characters in UTF-8 with trailing blanks stripped (for tests and the e2e checks).
std::string memory_row_text(int row);
// The PC attribute nearest to the cell's style.
unsigned char memory_attr(int row, int col);
text_style memory_style(int row, int col);
char32_t memory_char(int row, int col);
// Blank grid, cursor at the origin.
void reset_cells();
