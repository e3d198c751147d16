// The shell escape and the way out, in a real terminal: a command's output drawn in the
// output area, Ctrl-C and the output cap, and #end leaving a working shell behind.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {
bool screen_has(const tmux_session& t, const std::string& text) {
    for (const auto& r : t.rows())
        if (r.find(text) != std::string::npos) return true;
    return false;
}
}  // namespace

// Row of the first screen row holding text, or -1.
static int row_with(const tmux_session& t, const std::string& text) {
    auto rows = t.rows();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
    return -1;
}

TEST(aids_e2e, system_output_is_drawn_in_the_output_area_with_no_key_wait) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    t.send_text("#showme {before the shell}");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("before the shell"));

    // The marker is computed by the shell, so only the command's output can show it.
    t.send_text("#system {echo SYS$((40+2))OUT}");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("!#Ok command executed."));
    int started = row_with(t, "^#Ok executing shell command.");
    EXPECT_GE(started, 0);
    EXPECT_EQ(row_with(t, "SYS42OUT"), started + 1);
    EXPECT_EQ(row_with(t, "!#Ok command executed."), started + 2);
    EXPECT_TRUE(screen_has(t, "before the shell"));

    // A runaway command is cut off; the client carries on.
    t.send_text("#system {yes | head -c 10M}");
    t.send_key("Enter");
    EXPECT_TRUE(t.wait_for("#Output cut: the command was stopped.", 5000));
    EXPECT_TRUE(t.wait_for("!#Ok command executed."));
    EXPECT_TRUE(t.client_running());

    // Ctrl-C ends the command, not the client. The area is full now: the bottom row holds
    // the newest message.
    ASSERT_EQ(t.row(22), "!#Ok command executed.");
    t.send_text("#system {sleep 30}");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for_row(22, "^#Ok executing shell command."));
    auto began = std::chrono::steady_clock::now();
    t.send_key("C-c");
    ASSERT_TRUE(t.wait_for_row(22, "!#Ok command executed.", 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
    EXPECT_EQ(t.row(21), "^#Ok executing shell command.");
    EXPECT_TRUE(t.client_running());

    t.send_text("#showme {after the shell}");
    t.send_key("Enter");
    EXPECT_TRUE(t.wait_for("after the shell"));
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(aids_e2e, an_action_running_a_shell_command_does_not_stop_the_game) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    t.send_text("#action {thunder} {#system {echo BOOM$((1+1))}}");
    t.send_key("Enter");
    t.send_text("#session game 127.0.0.1 " + std::to_string(game.port));
    t.send_key("Enter");
    ASSERT_GE(game.accept_client(), 0);
    ASSERT_TRUE(game.send("a clap of thunder\r\n"));
    ASSERT_TRUE(t.wait_for("BOOM2"));
    // No key pressed: the lines after it still arrive, and typed lines still go out.
    ASSERT_TRUE(game.send("the rain goes on\r\n"));
    EXPECT_TRUE(t.wait_for("the rain goes on"));
    t.send_text("look");
    t.send_key("Enter");
    EXPECT_TRUE(game.wait_for("look\n"));
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(aids_e2e, end_says_farewell_and_leaves_a_usable_shell) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    t.send_text("#en");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("#You have to write #end - No less, to end!"));
    EXPECT_TRUE(t.client_running());

    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_TRUE(screen_has(t, "GORVEN suffers from bloodlack, and the lack of a beating heart..."));
    EXPECT_TRUE(screen_has(t, "GORVEN is dead! R.I.P."));
    EXPECT_TRUE(screen_has(t, "Your blood freezes as you hear GORVEN's death cry."));

    // The terminal is back in its normal mode: typed text echoes and the shell runs it.
    t.send_text("echo SHELL$((1+1))OK");
    t.send_key("Enter");
    EXPECT_TRUE(t.wait_for("SHELL2OK"));
    EXPECT_TRUE(t.wait_for("echo SHELL$((1+1))OK"));
}
