// Key bindings in a real terminal: F1, Alt-x and the keypad's 8 (in application mode, so
// an unbound digit still types) send their commands to a loopback game.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

// The pane's keypad mode as tmux tracks it: "1" in application mode.
std::string keypad_flag(const tmux_session& t) {
    std::string flag = run_program({"tmux", "-L", t.socket_name, "display-message", "-p", "#{keypad_flag}"});
    while (!flag.empty() && (flag.back() == '\n' || flag.back() == '\r')) flag.pop_back();
    return flag;
}

TEST(keys_e2e, bound_keys_send_their_commands_and_the_typed_line_stays) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for("#")) << t.dump();   // the client has drawn its screen
    EXPECT_EQ(keypad_flag(t), "0") << "the keypad starts numeric";
    t.type_line("#bind {F1} {cast heal}");
    t.type_line("#bind {Alt-x} {say alt}");
    t.type_line("#bind {KP8} {north}");
    ASSERT_TRUE(t.wait_for("#Ok. {KP8} now runs {north}.")) << t.dump();
    EXPECT_EQ(keypad_flag(t), "1");
    t.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_GE(game.accept_client(), 0);
    ASSERT_TRUE(t.wait_for("#Connected")) << t.dump();

    t.send_text("half");
    ASSERT_TRUE(t.wait_for_row(24, "half")) << t.dump();
    t.send_key("F1");
    EXPECT_TRUE(game.wait_for("cast heal\n\r"));
    t.send_key("M-x");
    EXPECT_TRUE(game.wait_for("say alt\n\r"));
    t.send_key("KP8");
    EXPECT_TRUE(game.wait_for("north\n\r"));
    // The line being typed is untouched; an unbound keypad digit types into it.
    t.send_key("KP2");
    ASSERT_TRUE(t.wait_for_row(24, "half2")) << t.dump();
    t.send_key("Enter");
    EXPECT_TRUE(game.wait_for("half2\n\r"));
    // With no keypad key bound the keypad is numeric again: KP8 is an 8.
    t.type_line("#unbind {KP8}");
    ASSERT_TRUE(t.wait_for("#Ok. {KP8} is no longer bound.")) << t.dump();
    EXPECT_EQ(keypad_flag(t), "0");
    t.send_key("KP8");
    t.send_key("Enter");
    EXPECT_TRUE(game.wait_for("\n\r8\n\r"));
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
