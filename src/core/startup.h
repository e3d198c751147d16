#pragma once
// Start-up in its fixed order, the quit handler and the alarm thread.
#include "core/text.h"

struct startup_state {
    char home_dir[text_cap] = {};           // copy of HOME, or empty
    int alarm_count = 0;                    // nothing arms the alarm
    void (*alarm_callback)(int) = nullptr;
};
extern startup_state startup;

// Runs start-up steps 1 to 15 (banner, signals, alarm thread, lists, HOME, arguments,
// start-up file); the caller then enters the main loop.
void run_startup(int argc, char** argv);
// Tears down every session, clears the screen, writes the three farewell lines, exits 0.
[[noreturn]] void quit_handler();
// Restore the start-up values of this module and of the quit signals, with quit_handler
// as the quit action.
void reset_startup();
