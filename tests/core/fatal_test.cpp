// The fatal exit: its two lines on standard error and status 1.
#include "core/fatal.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

// EXPECT_EXIT runs its block in a child process, so errno is set there, right before the call that
// reads it, and the exit leaves the test run alive.
TEST(fatal, error_lines_and_exit_status) {
    struct { int err; const char* pattern; } cases[] = {
        {0, "\nsock_errno: [0-9]+\nERROR: select \\(0\\)\n$"},
        {2, "ERROR: select \\(2: No such file or directory\\)\n$"},
        {59, "ERROR: select \\(59: .+\\)\n$"},
        {60, "ERROR: select \\(60\\)\n$"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                errno = c.err;
                fatal_error("select");
            },
            ::testing::ExitedWithCode(1), c.pattern)
            << c.err;
    }
}

// No errno is set here, so the 12 (ENOMEM) has to come from the call.
TEST(fatal, out_of_memory_ends_on_the_same_path) {
    EXPECT_EXIT(out_of_memory(), ::testing::ExitedWithCode(1), "ERROR: Not enought memory for strdup. \\(12: ");
}

}  // namespace
