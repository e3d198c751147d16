#pragma once
// The keyboard and display backend. The executable links the ncursesw one; tests, fuzzers
// and benchmarks link the headless one (console/headless.h), which reads keys from a queue.

// Key codes a backend hands over (extended keys arrive as 224 and a scan code).
constexpr unsigned char key_extended = 224;
constexpr unsigned char scan_up = 72, scan_down = 80, scan_left = 75, scan_right = 77;
constexpr unsigned char scan_home = 71, scan_end = 79, scan_pgup = 73, scan_pgdn = 81;
constexpr unsigned char scan_insert = 82, scan_delete = 83, scan_shift_tab = 15;
constexpr unsigned char scan_ctrl_left = 115, scan_ctrl_right = 116;
// Shift-Up and Shift-Down; the mouse wheel arrives as these too.
constexpr unsigned char scan_shift_up = 141, scan_shift_down = 145;
// A key the terminal reported that has no meaning here (function keys and the like).
constexpr unsigned char scan_unknown = 1;
// Control keys of the editor.
constexpr unsigned char key_ctrl_a = 1, key_ctrl_e = 5, key_ctrl_k = 11, key_ctrl_n = 14;
constexpr unsigned char key_ctrl_p = 16, key_ctrl_u = 21, key_ctrl_w = 23;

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
