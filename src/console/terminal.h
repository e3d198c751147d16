#pragma once
// The keyboard and display backend. The executable links the ncursesw one; tests, fuzzers
// and benchmarks link the headless one (console/headless.h), which reads keys from a queue.
// Line mode (console/line_mode.h) is chosen at run time: while it is on, the ncursesw
// backend hands every call to the line-mode one (console/line_terminal.h).
#include "console/keys.h"
#include "console/line_mode.h"

// Enter full-screen mode (no-op when headless).
void terminal_open();
// Leave full-screen mode and restore the terminal; safe to call more than once.
void terminal_close();
// Show the grid if it changed since the last flush.
void terminal_flush();
// True once after the terminal took a new size (and once after opening), with that size.
bool terminal_take_resize(int* cols, int* rows);
// File descriptor to poll for keys, or -1 when there is none (headless).
int terminal_input_fd();
// Decode whatever input is ready into key bytes; true when a key byte is waiting.
bool key_waiting();
// The next key byte (call only when key_waiting()); extended keys come as 224 and a scan code.
int read_key_byte();
// Blocks until a key arrives and returns its first byte; a quit signal meanwhile ends the
// client through the quit handler.
int wait_for_key();
// A whole typed line is waiting (batch mode reads lines, not keys); take it into line
// (text_cap bytes).
bool terminal_line_waiting();
bool terminal_take_line(char* line);
// True once no key or line will come any more (batch: standard input has ended).
bool terminal_input_ended();
// Whether a pass with nothing to do may sleep in poll with no time-out (false for a key
// queue, which no descriptor wakes).
bool terminal_waits_in_poll();
// Leaves the current mode and opens the given one (off: the full screen).
void terminal_set_line_mode(line_mode_kind kind);
// The keypad in application mode (its keys then arrive as KP0-KP9 and the rest, see
// console/keys.h) or in numeric mode (they type their characters).
void terminal_keypad_application(bool on);
// Sound the bell now.
void terminal_beep();
// The terminal's kind from TERM in capitals ("XTERM-256COLOR"), for the server to read.
const char* terminal_kind_name();
// How many colours the terminal shows (0 for none; 16777216 with direct colour).
int terminal_color_count();
// Whether 24-bit colours are shown as they are.
bool terminal_direct_color();
// Whether the terminal reads and writes UTF-8.
bool terminal_utf8();
// The terminal library the backend runs on and its version, read from the library itself.
const char* terminal_library_version();
