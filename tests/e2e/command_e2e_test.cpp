// The command language typed into the real client: definition messages and listings as the
// terminal shows them, the status line, and the exact bytes a typed line sends to a game.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"

namespace {

// A game on 127.0.0.1 (ephemeral port) that accepts one client and records what it sends.
struct recording_game {
    int fd = -1;
    int port = 0;
    int peer = -1;
    std::string received;

    recording_game() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~recording_game() {
        if (peer >= 0) close(peer);
        if (fd >= 0) close(fd);
    }
    recording_game(const recording_game&) = delete;
    recording_game& operator=(const recording_game&) = delete;

    bool accept_within(int timeout_ms) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        peer = accept(fd, nullptr, nullptr);
        return peer >= 0;
    }
    // Reads until received holds text, for at most timeout_ms in all.
    bool wait_for(const std::string& text, int timeout_ms = 2000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (int i = 0; i < 1000 && received.find(text) == std::string::npos; ++i) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char chunk[4096];
            ssize_t n = read(peer, chunk, sizeof chunk);
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        return received.find(text) != std::string::npos;
    }
};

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
    recording_game game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for("╒"));
    type(t, "#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_TRUE(game.accept_within(2000));

    type(t, "#alias {k} {kill %1}");
    ASSERT_TRUE(t.wait_for("#Ok. {k} aliases {kill %1}.")) << screen_dump(t);
    type(t, "k orc;2ne;#2 {say hi;look};say \\#hi;x");
    const std::string expected = "kill orc\n\rn\n\rn\n\re\n\rsay hi\n\rlook\n\rsay hi\n\rlook\n\rsay #hi\n\rx\n\r";
    ASSERT_TRUE(game.wait_for(expected)) << game.received;
    EXPECT_EQ(game.received, expected);

    type(t, "#path");
    ASSERT_TRUE(t.wait_for("#PATH YOU WENT:nne")) << screen_dump(t);
    // With a session active the status line shows the text at once.
    type(t, "#statline {HP 100}");
    ASSERT_TRUE(t.wait_for_row(23, "{HP 100}")) << screen_dump(t);

    type(t, "#end");
    EXPECT_EQ(t.wait_exit(), 0);
}
