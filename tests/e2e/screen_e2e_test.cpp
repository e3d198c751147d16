// The screen and the line editor in a real terminal: editing keys as tmux sends them, checked
// on the input row and on the bytes a loopback game server receives after Enter.
#include <gtest/gtest.h>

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
