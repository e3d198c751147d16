// Reconnecting in a real terminal against a loopback server that drops the client: with
// #autoreconnect 1 the session is back within about a second; while the server refuses,
// the tries come 1, 2 and 4 seconds apart, each announced; #zap stops them, and
// #reconnect then opens the session again with its definitions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

using e2e_clock = std::chrono::steady_clock;

double seconds_since(e2e_clock::time_point start) {
    return std::chrono::duration<double>(e2e_clock::now() - start).count();
}

}  // namespace

TEST(reconnect_e2e, autoreconnect_waits_doubling_zap_stops_and_reconnect_reopens) {
    // The terminal first: a tmux server started later would hold the listening socket too
    // (inherited), and it would never refuse.
    tmux_session t;
    ASSERT_TRUE(t.start());
    auto game = std::make_unique<test_server>();
    ASSERT_NE(game->port, 0);
    const int port = game->port;
    t.type_line("#autoreconnect 1");
    t.type_line("#session game 127.0.0.1 " + std::to_string(port));
    ASSERT_EQ(game->accept_client(), 0);
    ASSERT_TRUE(t.wait_for("#Connected"));
    t.type_line("#alias {k} {kill %1}");
    ASSERT_TRUE(t.wait_for("#Ok. {k} aliases {kill %1}."));

    // Dropped while the server still listens: back within about a second.
    auto dropped = e2e_clock::now();
    game->close_client(0);
    ASSERT_TRUE(t.wait_for("#Reconnecting 'game' in 1 s."));
    ASSERT_EQ(game->accept_client(), 1);
    double back_after = seconds_since(dropped);
    EXPECT_GT(back_after, 0.8);
    EXPECT_LT(back_after, 1.8);

    // Dropped while the server refuses: tries 1, 2 and 4 seconds apart, each announced.
    ::close(game->listen_fd);
    game->listen_fd = -1;
    t.type_line("#scrollback 0");   // the screen shows only what comes from here on
    dropped = e2e_clock::now();
    game->close_client(1);
    ASSERT_TRUE(t.wait_for("#Reconnecting 'game' in 1 s."));
    ASSERT_TRUE(t.wait_for("#Reconnecting 'game' in 2 s.", 2500)) << t.dump();
    double first = seconds_since(dropped);
    ASSERT_TRUE(t.wait_for("#Reconnecting 'game' in 4 s.", 3500));
    double second = seconds_since(dropped) - first;
    ASSERT_TRUE(t.wait_for("#Reconnecting 'game' in 8 s.", 5500));
    double third = seconds_since(dropped) - first - second;
    EXPECT_NEAR(first, 1.0, 0.5);
    EXPECT_NEAR(second, 2.0, 0.5);
    EXPECT_NEAR(third, 4.0, 0.5);
    EXPECT_TRUE(t.wait_for("#ERROR - CONNECTION REFUSED."));

    // #zap stops the waiting; the client stays.
    t.type_line("#zap");
    ASSERT_TRUE(t.wait_for("#Autoreconnect of 'game' stopped."));
    EXPECT_TRUE(t.client_running());

    // Listening again on the same port: #reconnect opens it with its alias.
    game.reset();
    game = std::make_unique<test_server>(8, "127.0.0.1", port);
    ASSERT_EQ(game->port, port);
    t.type_line("#reconnect");
    ASSERT_EQ(game->accept_client(), 0);
    t.type_line("k orc");
    EXPECT_TRUE(game->wait_for("kill orc\n\r"));
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}
