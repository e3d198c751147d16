#pragma once
// Start-up in its fixed order, the quit handler and the alarm thread.
#include <csignal>
#include "core/text.h"

struct startup_state {
    char home_dir[text_cap] = {};           // copy of HOME, or empty
    int alarm_count = 0;                    // nothing arms the alarm
    void (*alarm_callback)(int) = nullptr;
};
extern startup_state startup;

// Set by the SIGINT/SIGTERM handler; the main loop then runs quit_handler.
extern volatile std::sig_atomic_t quit_requested;

// Runs start-up steps 1 to 15 (banner, signals, alarm thread, lists, HOME, arguments,
// start-up file); the caller then enters the main loop.
void run_startup(int argc, char** argv);
// Tears down every session, clears the screen, writes the three farewell lines, exits 0.
[[noreturn]] void quit_handler();
// Runs quit_handler if a quit signal has arrived; called wherever the client waits.
void check_quit_request();
// The read end of the pipe a quit signal writes to (-1 before start-up); poll it to wake.
int quit_wake_fd();
// Empties that pipe.
void drain_quit_wake();
// Restore the start-up values of this module.
void reset_startup();
