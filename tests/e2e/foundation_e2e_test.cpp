// The client in a real terminal: the banner's glyphs, the input row, the keys, the status bar
// colours and both ways a signal ends it, with the shell usable afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

std::string repeat(const std::string& glyph, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += glyph;
    return s;
}

const std::string banner_top = "╒" + repeat("═", 48) + "╕";
const std::string banner_bottom = "╘" + repeat("═", 48) + "╛";

void expect_banner_at(const tmux_session& t, int top) {
    ASSERT_TRUE(t.wait_for_row(top, "╒"));
    EXPECT_EQ(t.row(top), banner_top);
    EXPECT_EQ(t.row(top + 1), "│            G O R V E N + + for OS/2            │");
    EXPECT_EQ(t.row(top + 2), "│               version  1.0 beta                │");
    EXPECT_EQ(t.row(top + 9), banner_bottom);
}

TEST(foundation_e2e, banner_rows_with_and_without_tab_file) {
    {
        tmux_session t;
        ASSERT_TRUE(t.start());
        expect_banner_at(t, 2);
        EXPECT_EQ(t.row(0), "");
    }
    {
        tmux_session t;
        t.write_file("tab.txt", "north\n");
        ASSERT_TRUE(t.start());
        expect_banner_at(t, 0);
    }
}

TEST(foundation_e2e, typing_backspace_escape_and_enter_on_the_input_row) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for_row(2, "╒"));
    t.send_text("abcd");
    ASSERT_TRUE(t.wait_for_row(24, "abcd"));
    t.send_key("BSpace");
    t.send_key("C-h");
    ASSERT_TRUE(t.wait_for_row(24, "ab"));
    t.send_key("Escape");
    t.send_text("x");
    ASSERT_TRUE(t.wait_for_row(24, "ab^x"));
    EXPECT_EQ(t.row(24), "ab^x");
    EXPECT_EQ(t.cursor_row(), 24);
    EXPECT_EQ(t.cursor_col(), 4);
    t.send_key("Enter");
    for (int i = 0; i < 100 && !t.row(24).empty(); ++i) t.wait_for_row(24, "\x01", 20);
    EXPECT_EQ(t.row(24), "");
    EXPECT_EQ(t.cursor_col(), 0);
}

TEST(foundation_e2e, tab_completes_from_the_tab_file) {
    tmux_session t;
    t.write_file("tab.txt", "northeast\nnorth\n");
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for_row(0, "╒"));
    t.send_text("go nor");
    t.send_key("Tab");
    ASSERT_TRUE(t.wait_for_row(24, "go northeast"));
    EXPECT_EQ(t.cursor_col(), 12);
    // Tab again goes on to the next word, Shift-Tab back; commands come after the #.
    t.send_key("Tab");
    ASSERT_TRUE(t.wait_for_row(24, "go north"));
    t.send_key("BTab");
    ASSERT_TRUE(t.wait_for_row(24, "go northeast"));
    t.send_key("C-u");
    t.send_text("#reco");
    t.send_key("Tab");
    ASSERT_TRUE(t.wait_for_row(24, "#reconnect"));
}

TEST(foundation_e2e, status_bar_is_black_on_light_grey) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    // The start-up file reader repaints the status bar once it is done.
    ASSERT_TRUE(t.wait_for("#ERROR - COULDN'T OPEN THAT FILE."));
    std::string bar;
    for (int i = 0; i < 100; ++i) {
        bar = t.colour_rows()[23];
        if (bar.find("\x1b[47m") != std::string::npos) break;
        t.wait_for_row(0, "\x01", 20);
    }
    EXPECT_NE(bar.find("\x1b[30m"), std::string::npos) << bar;
    EXPECT_NE(bar.find("\x1b[47m"), std::string::npos) << bar;
}

// Below the smallest layout the terminal shows the screen's top-left part; a larger one gets
// the screen laid out to its size, the earlier rows kept and the input line on its last row.
TEST(foundation_e2e, smaller_and_larger_terminals_lay_the_screen_out_again) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for_row(2, "╒"));
    t.resize(30, 8);
    t.send_text("xy");
    t.resize(100, 30);
    ASSERT_TRUE(t.wait_for_row(29, "xy"));
    EXPECT_TRUE(t.client_running());
    EXPECT_EQ(t.row(2), banner_top);
    EXPECT_EQ(t.row(25), "");
    EXPECT_EQ(t.cursor_row(), 29);
    EXPECT_EQ(t.cursor_col(), 2);
}

TEST(foundation_e2e, interrupt_with_open_sessions_closes_them_and_exits_zero) {
    test_server first, second;
    ASSERT_TRUE(first.port && second.port);
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for_row(2, "╒"));
    t.send_text("#session one 127.0.0.1 " + std::to_string(first.port));
    t.send_key("Enter");
    ASSERT_GE(first.accept_client(), 0);
    t.send_text("#session two 127.0.0.1 " + std::to_string(second.port));
    t.send_key("Enter");
    ASSERT_GE(second.accept_client(), 0);
    t.send_key("C-c");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_TRUE(first.wait_for_close());
    EXPECT_TRUE(second.wait_for_close());
    EXPECT_TRUE(t.wait_for("GORVEN is dead! R.I.P."));
}

struct quit_case {
    const char* name;
    bool by_key;  // Ctrl-C in the terminal, else SIGTERM to the pid
};

TEST(foundation_e2e, signals_say_farewell_exit_zero_and_leave_the_terminal_usable) {
    for (quit_case c : {quit_case{"ctrl-c", true}, quit_case{"sigterm", false}}) {
        tmux_session t;
        ASSERT_TRUE(t.start()) << c.name;
        ASSERT_TRUE(t.wait_for_row(2, "╒")) << c.name;
        t.send_text("half typed");
        ASSERT_TRUE(t.wait_for_row(24, "half typed")) << c.name;
        if (c.by_key) t.send_key("C-c");
        else t.signal_client(SIGTERM);
        EXPECT_EQ(t.wait_exit(), 0) << c.name;
        EXPECT_TRUE(t.wait_for("Your fireball hits GORVEN with full force, causing an immediate death.")) << c.name;
        EXPECT_TRUE(t.wait_for("GORVEN is dead! R.I.P.")) << c.name;
        EXPECT_TRUE(t.wait_for("Your blood freezes as you hear GORVEN's death cry.")) << c.name;
        // The shell reads and echoes a line again: the terminal is back in its normal mode.
        t.send_text("echo usable-$((40+2))");
        t.send_key("Enter");
        EXPECT_TRUE(t.wait_for("usable-42")) << c.name;
        EXPECT_FALSE(t.client_running()) << c.name;
    }
}

}  // namespace
