#pragma once
// The line-mode backend, behind the same calls as the full-screen one (console/terminal.h
// forwards to it while line mode is on). Reader mode reads keys from the terminal in its
// own non-canonical mode and writes lines; batch mode opens no terminal: standard input
// gives typed lines, standard output gets the shown lines.
#include <cstddef>

// Reader: keys one by one without echo (Ctrl-C stays a signal); batch: nothing to set up.
void line_terminal_open();
// Writes what waits, clears the input line and restores the terminal; safe to call twice.
void line_terminal_close();
// Ends a waiting prompt as a line, brings the input line up to date (reader) and writes.
void line_terminal_flush();
bool line_terminal_take_resize(int* cols, int* rows);
// Standard input while it may still give something, else -1.
int line_terminal_input_fd();
// Reader: decodes what the terminal sent into key bytes. Batch: reads typed lines (never keys).
bool line_terminal_key_waiting();
int line_terminal_read_key_byte();
int line_terminal_wait_for_key();
// Batch: a typed line is waiting; take it into line (text_cap bytes, cut, no line end).
bool line_terminal_line_waiting();
bool line_terminal_take_line(char* line);
// Batch: standard input has ended and every line of it has been taken.
bool line_terminal_input_ended();
void line_terminal_beep();
