#pragma once
// The headless backend: keys come from a queue that tests fill.
#include <string>

// Queue key bytes (an extended key as "\xe0" and its scan code).
void headless_push_keys(const std::string& bytes);
// Drop queued keys and counters.
void reset_headless();
// How many times the backend was asked to beep and to flush; the keypad mode asked for.
struct headless_counters { int beeps = 0; int flushes = 0; bool keypad_application = false; };
extern headless_counters headless_stats;
// What the headless terminal says it can show (tests may change it; reset_headless restores it).
struct headless_terminal_caps {
    const char* kind = "XTERM-256COLOR";
    int colors = 256;
    bool direct = false;
    bool utf8 = true;
};
extern headless_terminal_caps headless_caps;
// A terminal size the next terminal_take_resize reports, as a resize would (0: none).
struct headless_new_size {
    int cols = 0;
    int rows = 0;
};
extern headless_new_size headless_size;
// In line mode, what the flushes wrote (tests read and clear it).
extern std::string headless_line_output;
