#pragma once
// The 80 x 25 cell grid with the hardware cursor. A cell holds a Unicode character (with one
// combining mark), its width and a style; a wide character fills two cells, the second of
// width 0. Every cell primitive works on this grid; the terminal backend shows it.
#include <string>

#include "core/style.h"

constexpr int screen_cols = 80;
constexpr int screen_rows = 25;

struct cell {
    char32_t ch = U' ';
    char32_t mark = 0;        // a combining mark drawn over ch, or 0
    unsigned char width = 1;  // 2: first half of a wide character; 0: its second half
    text_style style;
    bool operator==(const cell&) const = default;
};

// A one-column cell of a character in a PC attribute.
cell pc_cell(char32_t ch, unsigned char attr);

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
void clear_row(char32_t ch, int row);
// Move the hardware cursor; nothing is drawn.
void set_cursor(int col, int row);
int cursor_row();
int cursor_col();
// Move the rectangle's contents up by lines rows, filling the uncovered rows with fill.
void scroll_up(int top, int left, int bottom, int right, int lines, cell fill);
// Write one character without moving the cursor: width 1 or 2 (a wide character that does
// not fit before the right edge is not written); positions off the grid are ignored. A wide
// character partly overwritten loses its other half.
void write_styled_cell(int row, int col, char32_t ch, int width, const text_style& style);
// write_styled_cell of a one-column character in a PC attribute.
void write_cell(int row, int col, char32_t ch, unsigned char attr);
// Adds a combining mark to the character of a cell (one per cell; a later one replaces it).
void add_cell_mark(int row, int col, char32_t mark);
// Teletype write at the hardware cursor (standard output of the line editor and others):
// a character advances the cursor, CR goes to column 0, LF down one row, BS left one column,
// BEL rings. The text is UTF-8; a byte that does not decode shows its code-page-437 glyph.
void tty_write(const char* text);
void tty_write_bytes(const char* bytes, int count);
// The row's characters in UTF-8 with trailing blanks stripped (for tests and the e2e checks).
std::string memory_row_text(int row);
// The PC attribute nearest to the cell's style.
unsigned char memory_attr(int row, int col);
text_style memory_style(int row, int col);
char32_t memory_char(int row, int col);
// Blank grid, cursor at the origin.
void reset_cells();
