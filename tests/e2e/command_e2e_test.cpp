// The command language typed into the real client: definition messages and listings as the
// terminal shows them, the status line, and the exact bytes a typed line sends to a game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

void type(const tmux_session& t, const std::string& line) {
    t.send_text(line);
    t.send_key("Enter");
}

std::string screen_dump(const tmux_session& t) {
    std::string all;
    for (const auto& r : t.rows()) all += r + "\n";
    return all;
}

// The output row that shows exactly text, or -1.
int row_of(const tmux_session& t, const std::string& text) {
    std::vector<std::string> rows = t.rows();
    for (int r = 0; r < 23; ++r)
        if (rows[r] == text) return r;
    return -1;
}

}  // namespace

TEST(command_e2e, typed_definitions_listings_and_messages) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for("╒"));

    type(t, "#alias {k} {kill %1}");
    ASSERT_TRUE(t.wait_for("#Ok. {k} aliases {kill %1}.")) << screen_dump(t);
    type(t, "#alias");
    ASSERT_TRUE(t.wait_for("{k}={kill %1}")) << screen_dump(t);
    int header = row_of(t, "#THESE ALIASES HAVE BEEN DEFINED:");
    ASSERT_GE(header, 0) << screen_dump(t);
    EXPECT_EQ(t.row(header + 1), "{k}={kill %1}");

    type(t, "k orc");
    ASSERT_TRUE(t.wait_for("#NO SESSION ACTIVE. USE THE #SESSION-COMMAND TO START ONE.")) << screen_dump(t);

    // Without a session the status text waits for the next redraw, which the unknown
    // command's message brings.
    type(t, "#statline {HP 100}");
    type(t, "#ACTION");
    ASSERT_TRUE(t.wait_for("#UNKNOWN GORVEN-COMMAND.")) << screen_dump(t);
    ASSERT_TRUE(t.wait_for_row(23, "{HP 100}")) << screen_dump(t);

    type(t, "#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(command_e2e, typed_line_reaches_the_game_as_exact_lines) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for("╒"));
    type(t, "#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_GE(game.accept_client(), 0);

    type(t, "#alias {k} {kill %1}");
    ASSERT_TRUE(t.wait_for("#Ok. {k} aliases {kill %1}.")) << screen_dump(t);
    type(t, "k orc;2ne;#2 {say hi;look};say \\#hi;x");
    const std::string expected = "kill orc\n\rn\n\rn\n\re\n\rsay hi\n\rlook\n\rsay hi\n\rlook\n\rsay #hi\n\rx\n\r";
    ASSERT_TRUE(game.wait_for(expected)) << game.received[0];
    EXPECT_EQ(game.received[0], expected);

    type(t, "#path");
    ASSERT_TRUE(t.wait_for("#PATH YOU WENT:nne")) << screen_dump(t);
    // With a session active the status line shows the text at once.
    type(t, "#statline {HP 100}");
    ASSERT_TRUE(t.wait_for_row(23, "{HP 100}")) << screen_dump(t);

    type(t, "#end");
    EXPECT_EQ(t.wait_exit(), 0);
}
