#pragma once
// The 80 x 25 cell grid (a code-page-437 byte and a PC attribute byte per cell) with the
// hardware cursor. Every cell primitive works on this grid; the terminal backend shows it.
#include <string>

constexpr int screen_cols = 80;
constexpr int screen_rows = 25;

struct cell {
    unsigned char ch = ' ';
    unsigned char attr = 7;
};

struct cell_grid {
    cell cells[screen_rows][screen_cols];
    int cursor_row = 0;
    int cursor_col = 0;
    unsigned char text_attr = 7;  // attribute of cleared cells and of drawn text
    bool dirty = true;      // changed since the backend last showed it
    int pending_bells = 0;  // BEL bytes written by teletype output, not yet sounded
};
extern cell_grid grid;

// Fill all 2000 cells with (space, text_attr); cursor to row 0, column 0.
void clear_screen();
// Fill one row with (ch, text_attr); cursor to column 0 of that row.
void clear_row(unsigned char ch, int row);
// Move the hardware cursor; nothing is drawn.
void set_cursor(int col, int row);
int cursor_row();
int cursor_col();
// Move the rectangle's contents up by lines rows, filling the uncovered rows with fill.
void scroll_up(int top, int left, int bottom, int right, int lines, cell fill);
// Write one cell without moving the cursor; positions off the grid are ignored.
void write_cell(int row, int col, unsigned char ch, unsigned char attr);
// Teletype write at the hardware cursor (standard output of the line editor and others):
// a byte advances the cursor, CR goes to column 0, LF down one row, BS left one column, BEL rings.
void tty_write(const char* text);
void tty_write_bytes(const char* bytes, int count);
// The row's characters with trailing blanks stripped (for tests and the e2e checks).
std::string memory_row_text(int row);
unsigned char memory_attr(int row, int col);
unsigned char memory_char(int row, int col);
// Blank grid, cursor at the origin.
void reset_cells();
