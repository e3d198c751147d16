#pragma once
// The quit signals: a handler that only sets a flag and writes to a wake-up pipe, and the
// check every wait runs. What quitting does is registered from above (the quit handler).
#include <csignal>

// Set by the SIGINT/SIGTERM/SIGQUIT handler; the main loop then runs the quit action.
extern volatile std::sig_atomic_t quit_requested;

// Set by SIGINT while interrupts are caught (a shell command runs): Ctrl-C then stops the
// command instead of the client.
extern volatile std::sig_atomic_t interrupt_requested;

// Opens the wake-up pipe (once); false when no pipe could be made.
bool open_quit_wake();
// Installs the flag-and-wake handler for sig; false when sigaction refused it.
bool install_quit_signal(int sig);
// What check_quit_request runs once a quit signal has arrived (never returns).
void set_quit_action(void (*action)());
// Runs the quit action if a quit signal has arrived; called wherever the client waits.
void check_quit_request();
// The read end of the pipe a quit signal writes to (-1 before start-up); poll it to wake.
int quit_wake_fd();
// Empties that pipe.
void drain_quit_wake();
// While on, SIGINT sets interrupt_requested and wakes the pipe instead of asking to quit;
// off puts the handler back that was there before.
void catch_interrupt(bool on);
// While on, sig (one at a time) only wakes the main loop through the pipe (a resize the
// loop then reads for itself); off puts the handler back that was there before.
void wake_on_signal(int sig, bool on);
// Default handlers back, the flag down, the pipe emptied (the action is kept).
void reset_signals();
