#pragma once
// Start-up in its fixed order, the quit handler and the alarm thread.
#include "app/options.h"
#include "base/text.h"

struct startup_state {
    char home_dir[text_cap] = {};           // copy of HOME, or empty
    int alarm_count = 0;                    // nothing arms the alarm
    void (*alarm_callback)(int) = nullptr;
};
extern startup_state startup;

// Runs the start-up steps (banner, signals, alarm thread, lists, HOME, the start-up file or
// the file named on the command line, then the -e lines, then the replay of the file open as
// replay_fd when that is not -1); the caller then enters the main loop.
void run_startup(const startup_options& options, int replay_fd = -1);
// Tears down every session, clears the screen, writes the three farewell lines, exits 0.
[[noreturn]] void quit_handler();
// Restore the start-up values of this module and of the quit signals, with quit_handler
// as the quit action.
void reset_startup();
