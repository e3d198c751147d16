// The shell escape and the way out, in a real terminal: a command's output reaches the real
// screen, the client's screen comes back whole, and #end leaves a working shell behind.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_driver.h"

namespace {
bool screen_has(const tmux_session& t, const std::string& text) {
    for (const auto& r : t.rows())
        if (r.find(text) != std::string::npos) return true;
    return false;
}
}  // namespace

TEST(aids_e2e, system_shows_the_output_and_comes_back_to_an_intact_screen) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    t.send_text("#showme {before the shell}");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("before the shell"));

    // The marker is computed by the shell, so only the command's output can show it.
    t.send_text("#system {echo SYS$((40+2))OUT}");
    t.send_key("Enter");
    EXPECT_TRUE(t.wait_for("SYS42OUT"));
    // The output stays readable until the player presses Enter.
    ASSERT_TRUE(t.wait_for("[Press Enter to return to GORVEN]", 3000));
    EXPECT_TRUE(screen_has(t, "SYS42OUT"));
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("!#Ok command executed.", 2000));

    EXPECT_TRUE(screen_has(t, "before the shell"));
    EXPECT_TRUE(screen_has(t, "^#Ok executing shell command."));
    EXPECT_FALSE(screen_has(t, "SYS42OUT"));

    // Still taking keys afterwards.
    t.send_text("#showme {after the shell}");
    t.send_key("Enter");
    EXPECT_TRUE(t.wait_for("after the shell"));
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
