#include "console/terminal.h"

// Placeholder definitions: replaced by the ncursesw backend.

void terminal_open() {}
void terminal_close() {}
void terminal_flush() {}
void terminal_suspend() {}
void terminal_resume() {}
int terminal_input_fd() { return -1; }
bool key_waiting() { return false; }
int read_key_byte() { return 0; }
int wait_for_key() { return 0; }
void terminal_beep() {}
