/*
 * Ends the process on a fatal failure, leaving full-screen mode first so the report lands on the
 * normal terminal.
 */
#include "core/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/terminal.h"
#include "net/socket.h"

[[noreturn]] void fatal_error(const char* message) {
    // Taken first, since the calls below may overwrite errno.
    int saved_errno = errno;
    terminal_close();
    std::fprintf(stderr, "\nsock_errno: %d\n", sock_errno());
    std::fprintf(stderr, "ERROR: %s (%d", message, saved_errno);
    if (saved_errno > 0 && saved_errno < 60)
        std::fprintf(stderr, ": %s)\n", std::strerror(saved_errno));
    else
        std::fprintf(stderr, ")\n");
    std::fflush(stderr);
    // Skips atexit handlers and static destructors, so nothing else runs after the report.
    std::_Exit(1);
}

[[noreturn]] void out_of_memory() {
    errno = ENOMEM;
    fatal_error("Not enought memory for strdup.");
}
