// The screen and the line editor in a real terminal: editing keys as tmux sends them, checked
// on the input row and on the bytes a loopback game server receives after Enter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

// Opens a session from the client in t to the game server and accepts it.
bool connect_game(tmux_session& t, test_server& game) {
    t.send_text("#session game 127.0.0.1 " + std::to_string(game.port));
    t.send_key("Enter");
    return game.accept_client() >= 0;
}

// Sends steps: a step starting with '@' is a tmux key name, any other is literal text.
void send_steps(const tmux_session& t, const std::vector<std::string>& steps) {
    for (const auto& s : steps) {
        if (s[0] == '@') t.send_key(s.substr(1));
        else t.send_text(s);
    }
}

}  // namespace

TEST(screen_e2e, editing_keys_change_the_row_and_the_line_sent) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(connect_game(t, game));
    // The typed characters go out as UTF-8 only to a game that reads UTF-8.
    t.send_text("#charset utf-8");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("NOW READS utf-8"));
    struct {
        std::vector<std::string> steps;
        const char* sent;   // what the server gets before the line end
        const char* shown;  // the input row before Enter
        int col;            // the cursor column before Enter
    } cases[] = {
        {{"abc", "@Left", "@Left", "X"}, "aXbc", "aXbc", 2},
        {{"abc", "@Home", "z"}, "zabc", "zabc", 1},
        {{"abc", "@C-a", "@End", "!"}, "abc!", "abc!", 4},
        {{"abc", "@C-a", "@C-e", "?"}, "abc?", "abc?", 4},
        {{"abcd", "@Left", "@Left", "@DC"}, "abd", "abd", 2},
        {{"abcd", "@Left", "@BSpace"}, "abd", "abd", 2},
        {{"one two three", "@C-Left", "@C-Left", "X"}, "one Xtwo three", "one Xtwo three", 5},
        {{"one two", "@Home", "@C-Right", "X"}, "one Xtwo", "one Xtwo", 5},
        {{"one two", "@Left", "@Left", "@C-k"}, "one t", "one t", 5},
        {{"one two", "@C-w", "x"}, "one x", "one x", 5},
        {{"junk", "@C-u", "ok"}, "ok", "ok", 2},
        {{"a\xc3\xa9" "b", "@Left", "@Left", "@DC"}, "ab", "ab", 1},
        {{"a\xc3\xa9", "@Left", "x"}, "ax\xc3\xa9", "ax\xc3\xa9", 2},
        {{"\xe4\xb8\xad\xe6\x96\x87", "@Left", "x"}, "\xe4\xb8\xadx\xe6\x96\x87", "\xe4\xb8\xadx\xe6\x96\x87", 3},
    };
    std::size_t seen = 0;
    for (const auto& c : cases) {
        send_steps(t, c.steps);
        EXPECT_TRUE(t.wait_for_row(24, c.shown)) << c.sent << " shows " << t.row(24);
        // The row may show the text a moment before the cursor has moved.
        for (int i = 0; i < 50 && t.cursor_col() != c.col; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(t.row(24), c.shown) << c.sent;
        EXPECT_EQ(t.cursor_col(), c.col) << c.sent;
        EXPECT_EQ(t.cursor_row(), 24) << c.sent;
        t.send_key("Enter");
        std::string expected = std::string(c.sent) + "\n\r";
        // Only what this line added counts, so an earlier line cannot stand in for it.
        for (int i = 0; i < 100 && game.received[0].size() < seen + expected.size(); ++i) game.read_from(0, 20);
        std::string added = game.received[0].substr(seen);
        EXPECT_EQ(added.substr(0, expected.size()), expected) << c.sent;
        seen = game.received[0].size();
    }
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

// The window size as a server that asked for it (telnet NAWS) gets it.
static std::string naws(int cols, int rows) {
    std::string sb = "\xff\xfa\x1f";
    for (int v : {cols, rows}) {
        sb += static_cast<char>(v >> 8);
        sb += static_cast<char>(v & 0xff);
    }
    return sb + "\xff\xf0";
}

// Waits until the server has the sizes in this order, each after the one before it.
static bool server_heard_sizes(test_server& game, const std::vector<std::string>& sizes) {
    for (int i = 0; i < 100; ++i) {
        const std::string& got = game.read_from(0, 20);
        std::size_t at = 0;
        bool all = true;
        for (const auto& size : sizes) {
            at = got.find(size, at);
            if (at == std::string::npos) {
                all = false;
                break;
            }
            at += size.size();
        }
        if (all) return true;
    }
    return false;
}

TEST(screen_e2e, the_screen_fills_a_large_terminal_and_follows_a_resize) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    t.width = 120;
    t.height = 40;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for("╒"));
    ASSERT_TRUE(connect_game(t, game));
    ASSERT_TRUE(game.send("\xff\xfd\x1f"));  // the server asks for the window size
    EXPECT_TRUE(server_heard_sizes(game, {naws(120, 38)}));
    t.send_text("#statline my status");
    t.send_key("Enter");
    // A line of 125 characters wraps at column 120.
    t.send_text("#showme {" + std::string(120, 'a') + "bcdef}");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("bcdef"));
    t.send_text("typed");
    ASSERT_TRUE(t.wait_for_row(39, "typed"));
    EXPECT_EQ(t.cursor_row(), 39);
    int wrapped = -1;
    for (int r = 0; r < 38; ++r)
        if (t.row(r) == std::string(120, 'a')) wrapped = r;
    ASSERT_GE(wrapped, 0);
    EXPECT_EQ(t.row(wrapped + 1), "bcdef");

    // Smaller: the rows are kept (the long one cut), status and input move up.
    t.resize(100, 30);
    ASSERT_TRUE(t.wait_for_row(29, "typed"));
    EXPECT_EQ(t.row(28), "my status");
    bool cut_row_seen = false, wrapped_rest_seen = false;
    for (int r = 0; r < 28; ++r) {
        cut_row_seen = cut_row_seen || t.row(r) == std::string(100, 'a');
        wrapped_rest_seen = wrapped_rest_seen || t.row(r) == "bcdef";
    }
    EXPECT_TRUE(cut_row_seen);
    EXPECT_TRUE(wrapped_rest_seen);

    EXPECT_TRUE(server_heard_sizes(game, {naws(120, 38), naws(100, 28)}));

    // Back to the first size: the same screen as before.
    t.resize(120, 40);
    ASSERT_TRUE(t.wait_for_row(39, "typed"));
    EXPECT_EQ(t.row(38), "my status");
    EXPECT_EQ(t.row(wrapped), std::string(120, 'a'));
    EXPECT_EQ(t.row(wrapped + 1), "bcdef");
    EXPECT_EQ(t.cursor_row(), 39);
    EXPECT_EQ(t.cursor_col(), 5);
    EXPECT_TRUE(server_heard_sizes(game, {naws(120, 38), naws(100, 28), naws(120, 38)}));
    t.send_key("C-u");
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(screen_e2e, scrollback_pages_back_holds_still_and_finds_text) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(connect_game(t, game));
    // 500 lines; every seventh in red, two with a word to search for.
    std::string lines;
    for (int i = 1; i <= 500; ++i) {
        std::string text = "row " + std::to_string(i);
        if (i == 100) text = "treasure one";
        if (i == 300) text = "treasure two";
        lines += i % 7 == 0 ? "\x1b[31m" + text + "\x1b[0m\r\n" : text + "\r\n";
    }
    ASSERT_TRUE(game.send(lines));
    ASSERT_TRUE(t.wait_for_row(22, "row 500"));
    ASSERT_EQ(t.row(0), "row 478");

    // A page back is 21 rows: rows 457 to 473, which scrolled off, with their colours; under
    // a divider the bottom five rows keep the live text.
    t.send_key("PPage");
    ASSERT_TRUE(t.wait_for_row(0, "row 457"));
    EXPECT_EQ(t.row(16), "row 473");
    EXPECT_EQ(t.row(17), [] { std::string d; for (int i = 0; i < 80; ++i) d += "\u2500"; return d; }());
    for (int r = 18; r <= 22; ++r) EXPECT_EQ(t.row(r), "row " + std::to_string(478 + r)) << r;
    EXPECT_NE(t.row(23).find("21 rows below"), std::string::npos) << t.row(23);
    std::vector<std::string> colours = t.colour_rows();
    EXPECT_NE(colours[462 - 457].find("\x1b[31m"), std::string::npos) << colours[462 - 457];  // row 462 is red
    EXPECT_EQ(colours[461 - 457].find("\x1b[31m"), std::string::npos) << colours[461 - 457];
    // Shift-Up and Shift-Down move three rows.
    t.send_key("S-Up");
    ASSERT_TRUE(t.wait_for_row(0, "row 454"));
    t.send_key("S-Down");
    ASSERT_TRUE(t.wait_for_row(0, "row 457"));

    // New lines while scrolled back leave the view where it is and show in the split; the
    // count below grows.
    ASSERT_TRUE(game.send("row 501\r\nrow 502\r\nrow 503\r\n"));
    ASSERT_TRUE(t.wait_for_row(23, "24 rows below"));
    EXPECT_EQ(t.row(0), "row 457");
    EXPECT_EQ(t.row(16), "row 473");
    for (int r = 18; r <= 22; ++r) EXPECT_EQ(t.row(r), "row " + std::to_string(481 + r)) << r;

    // End comes back to the live screen: the split closes.
    t.send_key("End");
    ASSERT_TRUE(t.wait_for_row(22, "row 503"));
    EXPECT_EQ(t.row(23).find("rows below"), std::string::npos);
    EXPECT_EQ(t.row(17), "row 498");
    EXPECT_EQ(t.row(0), "row 481");

    // The search shows the newest row with the text in the middle of the area, then the older.
    t.send_text("#search {treasure}");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for_row(11, "treasure two"));
    EXPECT_EQ(t.row(10), "row 299");
    EXPECT_NE(t.colour_rows()[11].find("\x1b[7m"), std::string::npos) << t.colour_rows()[11];  // marked
    t.send_text("#search {treasure}");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for_row(11, "treasure one"));
    EXPECT_EQ(t.row(12), "row 101");
    // Nothing older: said where the player looks, on the status row of the view.
    t.send_text("#search {treasure}");
    t.send_key("Enter");
    EXPECT_TRUE(t.wait_for_row(23, "#No older row holds that text.")) << t.dump();
    EXPECT_EQ(t.row(11), "treasure one");
    t.send_key("End");
    // The live screen has the message too, below the newest line.
    ASSERT_TRUE(t.wait_for_row(22, "#No older row holds that text.")) << t.dump();
    EXPECT_EQ(t.row(21), "row 503");
    EXPECT_EQ(t.row(23), "");
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

// Empty lines from the game are empty rows on a full screen and in the scrollback, at any
// size, whatever the line ends; the bottom row holds the newest text meanwhile.
TEST(screen_e2e, every_empty_line_is_a_row_on_a_full_screen_and_in_the_scrollback) {
    for (auto size : {std::pair{80, 25}, std::pair{120, 40}}) {
        test_server game;
        ASSERT_NE(game.port, 0);
        tmux_session t;
        t.width = size.first;
        t.height = size.second;
        ASSERT_TRUE(t.start());
        ASSERT_TRUE(connect_game(t, game));
        const int area = size.second - 2, bottom = area - 1;
        std::string fill;
        for (int i = 1; i <= area; ++i) fill += "fill " + std::to_string(i) + "\r\n";
        ASSERT_TRUE(game.send(fill));
        ASSERT_TRUE(t.wait_for_row(bottom, "fill " + std::to_string(area))) << t.dump();
        struct {
            const char* bytes;
            const char* bottom_row;  // the newest text, once it is shown
        } sends[] = {
            {"a\r\n\r\nb\r\n", "b"}, {"c\n\nd\n", "d"}, {"e\r\n\r\n\r\nf\r\n", "f"},
            {"g\r\nh\r\n\r\n", "h"},  // a burst ending in an empty line
            {"i\r\n", "i"},
        };
        for (const auto& s : sends) {
            ASSERT_TRUE(game.send(s.bytes));
            ASSERT_TRUE(t.wait_for_row(bottom, s.bottom_row)) << s.bytes << t.dump();
        }
        const std::vector<std::string> expected = {"a", "", "b", "c", "", "d", "e", "", "", "f", "g", "h", "", "i"};
        const int n = static_cast<int>(expected.size());
        std::vector<std::string> rows = t.rows();
        EXPECT_EQ(std::vector<std::string>(rows.begin() + area - n, rows.begin() + area), expected) << t.dump();
        // More lines push all of them into the scrollback, and so far that a page back
        // shows them above the live rows kept at the bottom of the scrolled view.
        std::string more;
        const int count = area + std::max(3, area / 4);
        for (int i = 1; i <= count; ++i) more += "more " + std::to_string(i) + "\r\n";
        ASSERT_TRUE(game.send(more));
        ASSERT_TRUE(t.wait_for_row(bottom, "more " + std::to_string(count))) << t.dump();
        t.send_key("PPage");
        ASSERT_TRUE(t.wait_for("SCROLLED BACK")) << t.dump();
        rows = t.rows();
        auto first = std::find(rows.begin(), rows.end(), "a");
        ASSERT_LE(first + n, rows.end()) << t.dump();
        EXPECT_EQ(std::vector<std::string>(first, first + n), expected) << t.dump();
        t.send_key("End");
        t.type_line("#end");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// Thai stacks a vowel and a tone mark over one letter: both reach the terminal, on the live
// screen and back from the scrollback.
TEST(screen_e2e, stacked_combining_marks_are_all_shown) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(connect_game(t, game));
    const std::string thai = "\u0e2e\u0e31\u0e48\u0e19 \u0e1c\u0e39\u0e49\u0e43\u0e2b\u0e0d\u0e48 \u0e19\u0e49\u0e33";
    ASSERT_TRUE(game.send(thai + "\r\n"));
    ASSERT_TRUE(t.wait_for(thai)) << t.dump();
    std::string more;
    for (int i = 1; i <= 30; ++i) more += "more " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(game.send(more));
    ASSERT_TRUE(t.wait_for_row(22, "more 30")) << t.dump();
    t.send_key("PPage");
    ASSERT_TRUE(t.wait_for(thai)) << t.dump();
    t.send_key("End");
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}
