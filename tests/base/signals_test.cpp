// The quit signals: the handler only raises the flag and wakes the pipe; the registered
// action runs at the next check, and a reset puts the flag down and empties the pipe.
#include "base/signals.h"

#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

[[noreturn]] void marked_exit() {
    std::fputs("quit action ran", stderr);
    std::_Exit(7);
}

bool wake_pipe_readable() {
    pollfd p{quit_wake_fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

TEST(signals, a_quit_signal_runs_the_registered_action_at_the_next_check) {
    ASSERT_TRUE(open_quit_wake());
    ASSERT_TRUE(install_quit_signal(SIGTERM));
    set_quit_action(marked_exit);
    check_quit_request();  // no signal yet: nothing happens
    std::raise(SIGTERM);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_TRUE(wake_pipe_readable());
    EXPECT_EXIT(check_quit_request(), ::testing::ExitedWithCode(7), "quit action ran");

    reset_signals();
    EXPECT_EQ(quit_requested, 0);
    EXPECT_FALSE(wake_pipe_readable());
    set_quit_action(nullptr);
}

}  // namespace
