// Terminal faults: window resizes while the client is drawing, a terminal too small for the
// 80 x 25 screen, and quit signals that arrive while the client waits for a key.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "e2e/tmux_driver.h"

namespace {

// Shows a few numbered lines through the client's own output path.
void show_lines(const tmux_session& t, int from, int to) {
    for (int i = from; i <= to; ++i) {
        t.send_text("#showme {line " + std::to_string(i) + "}");
        t.send_key("Enter");
    }
}

TEST(faults_e2e, resizing_repaints_the_whole_screen) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for("╒"));
    show_lines(t, 1, 3);
    ASSERT_TRUE(t.wait_for("line 3"));
    t.send_text("half");
    ASSERT_TRUE(t.wait_for_row(24, "half"));
    const auto before = t.rows();

    // Shrinking hides part of the screen; growing back must bring every row back as it was,
    // not only the rows the client redraws next.
    t.resize(40, 10);
    ASSERT_TRUE(t.client_running());
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_for_row(24, "half"));
    for (int r = 0; r < 25; ++r) EXPECT_EQ(t.row(r), before[static_cast<std::size_t>(r)]) << "row " << r;
    EXPECT_EQ(t.cursor_row(), 24);
    EXPECT_EQ(t.cursor_col(), 4);
}

TEST(faults_e2e, a_small_terminal_keeps_the_client_and_its_state_whole) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for("╒"));
    t.resize(20, 5);
    // Work done while most of the screen is out of sight: output that scrolls, a definition,
    // a line that wraps past the small window's width.
    show_lines(t, 1, 30);
    t.send_text("#alias {gg} {#showme {alias ran}}");
    t.send_key("Enter");
    t.resize(60, 12);
    t.send_text("gg");
    t.send_key("Enter");
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_for("alias ran"));
    EXPECT_TRUE(t.client_running());
    // The output area scrolled as on a full screen: the last lines are in order above row 23.
    const auto rows = t.rows();
    int found = -1;
    for (int r = 0; r < 23; ++r)
        if (rows[static_cast<std::size_t>(r)] == "line 30") found = r;
    ASSERT_GE(found, 0);
    EXPECT_EQ(rows[static_cast<std::size_t>(found - 1)], "line 29");
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

std::string long_help_topic() {
    std::string text = "general help\n~WAIT\n";
    for (int i = 1; i <= 30; ++i) text += "help line " + std::to_string(i) + "\n";
    return text + "~*\n";
}

struct wait_case {
    const char* name;
    const char* command;    // puts the client into a key wait
    const char* waiting;    // on screen once it waits
    int signal;
};

TEST(faults_e2e, a_quit_signal_during_a_key_wait_still_says_farewell_and_restores_the_terminal) {
    const wait_case cases[] = {
        {"help pause, SIGINT", "#help wait", "*****PRESS ANY KEY*****", SIGINT},
        {"help pause, SIGTERM", "#help wait", "*****PRESS ANY KEY*****", SIGTERM},
        {"boss, SIGTERM", "#boss", "resulted in 1 red nodes", SIGTERM},
        {"boss, SIGINT", "#boss", "resulted in 1 red nodes", SIGINT},
        {"shell command, SIGTERM", "#system sleep 30", "^#Ok executing shell command.", SIGTERM},
        {"help pause, SIGQUIT (Ctrl-\\)", "#help wait", "*****PRESS ANY KEY*****", SIGQUIT},
    };
    for (const wait_case& c : cases) {
        tmux_session t;
        t.write_file("help.txt", long_help_topic());
        ASSERT_TRUE(t.start()) << c.name;
        ASSERT_TRUE(t.wait_for("╒")) << c.name;
        t.send_text(c.command);
        t.send_key("Enter");
        ASSERT_TRUE(t.wait_for(c.waiting)) << c.name;
        ASSERT_TRUE(t.client_running()) << c.name;
        t.signal_client(c.signal);
        EXPECT_EQ(t.wait_exit(), 0) << c.name;
        EXPECT_TRUE(t.wait_for("GORVEN is dead! R.I.P.")) << c.name;
        EXPECT_TRUE(t.wait_for("Your blood freezes as you hear GORVEN's death cry.")) << c.name;
        t.send_text("echo restored-$((6*7))");
        t.send_key("Enter");
        EXPECT_TRUE(t.wait_for("restored-42")) << c.name;
    }
}

}  // namespace
