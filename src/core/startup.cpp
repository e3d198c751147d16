#include "core/startup.h"

// Placeholder definitions: replaced by the real module.

startup_state startup;
volatile std::sig_atomic_t quit_requested;
void run_startup(int /*argc*/, char** /*argv*/) {}
[[noreturn]] void quit_handler() { for (;;) {} }
void check_quit_request() {}
void reset_startup() {}
