// The fatal exit: its two lines on standard error and status 1.
#include "base/fatal.h"

#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

namespace {

TEST(fatal, error_lines_and_exit_status) {
    // The pattern is searched for anywhere in the child's stderr, so the closing $ is what proves
    // that nothing follows the error line. Errors 59 and 60 stand on two sides of an edge: 59 gets
    // a description after its number, 60 the number alone, as does 0.
    struct { int err; const char* pattern; } cases[] = {
        {0, "\nsock_errno: [0-9]+\nERROR: select \\(0\\)\n$"},
        {2, "ERROR: select \\(2: No such file or directory\\)\n$"},
        {59, "ERROR: select \\(59: .+\\)\n$"},
        {60, "ERROR: select \\(60\\)\n$"},
    };
    for (const auto& c : cases) {
        // The statement runs in a child process, so errno is set inside it, right before the call
        // that reads it.
        EXPECT_EXIT(
            {
                errno = c.err;
                fatal_error("select");
            },
            ::testing::ExitedWithCode(1), c.pattern)
            << c.err;
    }
}

// Stands in for the terminal backend: its mark must come before anything else on stderr.
void mark_restored() { std::fputs("RESTORED", stderr); }
int socket_error_111() { return 111; }

TEST(fatal, both_exits_restore_the_terminal_before_they_write) {
    set_fatal_hooks(mark_restored, socket_error_111);
    EXPECT_EXIT(fatal_error("close in cleanup"), ::testing::ExitedWithCode(1),
                "^RESTORED\nsock_errno: 111\nERROR: close in cleanup \\(");
    EXPECT_EXIT(fatal_exit_with("couldn't malloc listhead"), ::testing::ExitedWithCode(1),
                "^RESTOREDcouldn't malloc listhead$");
    // The children inherited the hooks from this process; clearing them keeps later tests free of
    // the mark.
    set_fatal_hooks(nullptr, nullptr);
}

TEST(fatal, out_of_memory_ends_on_the_same_path) {
    EXPECT_EXIT(out_of_memory(), ::testing::ExitedWithCode(1), "ERROR: Not enought memory for strdup. \\(12: ");
}

}  // namespace
