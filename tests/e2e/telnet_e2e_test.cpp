// The telnet layer in a real terminal: the window size a game is told, the terminal type
// it is told, and a password the game echoes (so the client shows nothing of it).
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

TEST(telnet_e2e, the_game_hears_the_output_area_size_and_the_terminal_type) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    t.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_GE(game.accept_client(), 0);
    ASSERT_TRUE(t.wait_for("#Connected")) << t.dump();

    // 80 x 25 terminal: an output area of 80 columns and 23 rows.
    ASSERT_TRUE(game.send(bytes({255, 253, 31, 255, 253, 24, 255, 250, 24, 1, 255, 240})));
    const std::string naws = bytes({255, 251, 31, 255, 250, 31, 0, 80, 0, 23, 255, 240});
    EXPECT_TRUE(game.wait_for(naws)) << testing::PrintToString(game.received[0]);
    EXPECT_TRUE(game.wait_for(bytes({255, 251, 24, 255, 250, 24, 0}) + "GORVEN" + bytes({255, 240})));
    // The window grows to 100 x 30: the output area to 100 x 28.
    t.resize(100, 30);
    EXPECT_TRUE(game.wait_for(bytes({255, 250, 31, 0, 100, 0, 28, 255, 240})))
        << testing::PrintToString(game.received[0]);

    // A password the game echoes: nothing of it on the screen, but it reaches the game.
    ASSERT_TRUE(game.send(bytes({255, 251, 1}) + "Password: "));
    ASSERT_TRUE(t.wait_for("Password:")) << t.dump();
    EXPECT_TRUE(game.wait_for(bytes({255, 253, 1})));
    t.type_line("hunter2");
    EXPECT_TRUE(game.wait_for("hunter2\n\r"));
    for (const auto& row : t.rows()) EXPECT_EQ(row.find("hunter2"), std::string::npos) << t.dump();
    ASSERT_TRUE(game.send(bytes({255, 252, 1}) + "Welcome!\r\n"));
    ASSERT_TRUE(t.wait_for("Welcome!")) << t.dump();
    t.send_text("look");
    EXPECT_TRUE(t.wait_for_row(29, "look")) << "typed text is shown again (the input row of 30)" << t.dump();
    t.send_key("Enter");
    EXPECT_TRUE(game.wait_for("look\n\r"));

    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
