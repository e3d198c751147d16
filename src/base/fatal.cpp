// The fatal exits: the terminal is restored first, so the report lands on a normal screen.
#include "base/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void (*restore_terminal_hook)() = nullptr;
static int (*socket_error_hook)() = nullptr;

void set_fatal_hooks(void (*restore_terminal)(), int (*last_socket_error)()) {
    restore_terminal_hook = restore_terminal;
    socket_error_hook = last_socket_error;
}

static void restore_terminal() {
    if (restore_terminal_hook != nullptr) restore_terminal_hook();
}

[[noreturn]] void fatal_error(const char* message) {
    // Taken first, because the hooks and the writes below may change errno.
    int saved_errno = errno;
    restore_terminal();
    std::fprintf(stderr, "\nsock_errno: %d\n", socket_error_hook != nullptr ? socket_error_hook() : 0);
    std::fprintf(stderr, "ERROR: %s (%d", message, saved_errno);
    // Only 1 to 59 get a strerror text; 0, say, prints just "(0)".
    if (saved_errno > 0 && saved_errno < 60)
        std::fprintf(stderr, ": %s)\n", std::strerror(saved_errno));
    else
        std::fprintf(stderr, ")\n");
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors and may not flush streams, hence the
    // explicit flush.
    std::_Exit(1);
}

[[noreturn]] void out_of_memory() {
    // Set here so that the report names this error, whatever errno held.
    errno = ENOMEM;
    fatal_error("Not enought memory for strdup.");
}

[[noreturn]] void fatal_exit_with(const char* text) {
    restore_terminal();
    std::fputs(text, stderr);
    // Unlike fatal_error, this exit runs atexit handlers and static destructors.
    std::exit(1);
}
