// OSC 8 links in a real terminal stream: the client runs on a pty of its own and every byte
// it writes is read back. With #links on, an https link from the game reaches the terminal as
// OSC 8 around its text; a javascript: one is plain text, and nothing of its address leaves.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

struct pty_client {
    int master = -1;
    pid_t pid = -1;
    std::string seen;   // every byte the client wrote
    std::string dir;

    bool start() {
        char pattern[] = "/tmp/gorven-links-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return false;
        dir = pattern;
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid < 0) return false;
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("TERM", "xterm-256color", 1);
            setenv("HOME", dir.c_str(), 1);
            for (const char* name : {"TMUX", "COLORTERM", "TERM_PROGRAM", "VTE_VERSION", "KITTY_WINDOW_ID", "WT_SESSION",
                                     "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
                unsetenv(name);
            execl(GORVEN_BINARY, GORVEN_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        return true;
    }
    // Reads what comes until text is among it (after from) or timeout_ms pass.
    bool wait_for(const std::string& text, std::size_t from = 0, int timeout_ms = 3000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (seen.find(text, from) != std::string::npos) return true;
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            until - std::chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char chunk[4096];
            ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0) return seen.find(text, from) != std::string::npos;
            seen.append(chunk, static_cast<std::size_t>(n));
        }
    }
    void type(const std::string& line) const {
        std::string keys = line + "\r";
        ssize_t ignored = write(master, keys.data(), keys.size());
        (void)ignored;
    }
    ~pty_client() {
        if (pid > 0) {
            type("#end");
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
                wait_for("\x01never", seen.size(), 20);
            }
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        if (master >= 0) close(master);
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

// The text between two points of the stream without its escape sequences.
std::string text_without_escapes(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\x1b') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '[') {
            i += 2;
            while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7e)) ++i;
        } else if (i + 1 < s.size() && s[i + 1] == ']') {
            std::size_t end = s.find("\x1b\\", i);
            i = end == std::string::npos ? s.size() : end + 1;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace

TEST(links_e2e, an_https_link_reaches_the_terminal_as_osc8_and_a_javascript_one_does_not) {
    test_server game;
    ASSERT_NE(game.port, 0);
    pty_client client;
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(client.wait_for("Type #help")) << client.seen;
    client.type("#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_EQ(game.accept_client(), 0);
    ASSERT_TRUE(client.wait_for("#Connected"));

    // Links off (no known terminal): the text alone.
    std::size_t before = client.seen.size();
    ASSERT_TRUE(game.send("\x1b]8;;https://example.com/first\x1b\\early link\x1b]8;;\x1b\\\r\n"));
    ASSERT_TRUE(client.wait_for("early link", before));
    EXPECT_EQ(client.seen.find("\x1b]8;", before), std::string::npos);

    // Links on: every link on screen goes out as OSC 8 around its text.
    before = client.seen.size();
    client.type("#links on");
    ASSERT_TRUE(client.wait_for("#Links are now ON.", before));
    ASSERT_TRUE(client.wait_for("\x1b]8;;https://example.com/first\x1b\\", before));
    before = client.seen.size();
    ASSERT_TRUE(game.send("see \x1b]8;;https://example.com/docs\x1b\\the docs\x1b]8;;\x1b\\ and "
                          "\x1b]8;;javascript:alert(1)\x1b\\a trap\x1b]8;;\x1b\\ now\r\n"));
    const std::string open = "\x1b]8;;https://example.com/docs\x1b\\";
    ASSERT_TRUE(client.wait_for(open, before)) << client.seen.substr(before);
    const std::size_t start = client.seen.find(open, before) + open.size();
    ASSERT_TRUE(client.wait_for("\x1b]8;;\x1b\\", start));
    const std::size_t end = client.seen.find("\x1b]8;;\x1b\\", start);
    EXPECT_EQ(text_without_escapes(client.seen.substr(start, end - start)), "the docs");
    EXPECT_TRUE(client.wait_for("a trap", before));
    EXPECT_EQ(client.seen.find("javascript"), std::string::npos);
}

// Writing the links again leaves the screen as it was: the same text in the same place, the
// cursor back on the input line.
TEST(links_e2e, links_written_again_leave_the_screen_as_it_was) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    test_server game;
    ASSERT_NE(game.port, 0);
    t.type_line("#links on");
    t.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_EQ(game.accept_client(), 0);
    ASSERT_TRUE(t.wait_for("#Connected"));
    ASSERT_TRUE(game.send("see \x1b]8;;https://example.com/docs\x1b\\\x1b[31mthe docs\x1b[0m\x1b]8;;\x1b\\ here\r\n"
                          "the last line\r\n"));
    ASSERT_TRUE(t.wait_for("the last line"));
    t.send_text("abc");
    ASSERT_TRUE(t.wait_for_row(24, "abc"));
    std::vector<std::string> rows = t.rows();
    int r = -1;
    for (int i = 0; i < 23; ++i)
        if (rows[static_cast<std::size_t>(i)] == "see the docs here") r = i;
    ASSERT_GE(r, 0) << t.dump();
    EXPECT_EQ(rows[static_cast<std::size_t>(r + 1)], "the last line");
    EXPECT_NE(t.colour_rows()[static_cast<std::size_t>(r)].find("\x1b[31mthe docs"), std::string::npos)
        << t.colour_rows()[static_cast<std::size_t>(r)];
    EXPECT_EQ(t.cursor_row(), 24);
    EXPECT_EQ(t.cursor_col(), 3);
    t.type_line("");
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}
