#include "console/cells.h"

// Placeholder definitions: replaced by the real module.

cell_grid grid;
void clear_screen() {}
void clear_row(unsigned char /*ch*/, int /*row*/) {}
void set_cursor(int /*col*/, int /*row*/) {}
int cursor_row() { return 0; }
int cursor_col() { return 0; }
void scroll_up(int /*top*/, int /*left*/, int /*bottom*/, int /*right*/, int /*lines*/, cell /*fill*/) {}
void write_cell(int /*row*/, int /*col*/, unsigned char /*ch*/, unsigned char /*attr*/) {}
void tty_write(const char* /*text*/) {}
void tty_write_bytes(const char* /*bytes*/, int /*count*/) {}
std::string memory_row_text(int /*row*/) { return {}; }
unsigned char memory_attr(int /*row*/, int /*col*/) { return {}; }
unsigned char memory_char(int /*row*/, int /*col*/) { return {}; }
void reset_cells() {}
