// Line mode in the real program: --batch over pipes with a loopback game (the lines in
// order, stdin's end waiting for the game to close, the exit status), --replay against the
// same bytes from a loopback game (the same actions in the same order), and --reader in a
// real terminal (each line once, the typed line intact below, tmux's own history in order,
// MTTS 64).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// The built client run in a folder of its own with pipes for standard input and output;
// the test feeds and reads it while it serves a game in its own thread.
struct batch_client {
    std::string dir;
    pid_t pid = -1;
    int in_fd = -1, out_fd = -1;
    std::string out;
    int status = -1;

    batch_client() {
        char name[] = "/tmp/gorven-batch-XXXXXX";
        dir = ::mkdtemp(name);
        write_file("tab.txt", "north\n");
    }
    ~batch_client() {
        if (pid > 0 && status < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (in_fd >= 0) ::close(in_fd);
        if (out_fd >= 0) ::close(out_fd);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    void write_file(const std::string& name, const std::string& content) const {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
    }
    bool start(const std::vector<std::string>& args) {
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(to_child[0], 0);
            ::dup2(from_child[1], 1);
            ::close(to_child[1]);
            ::close(from_child[0]);
            if (::chdir(dir.c_str()) != 0) ::_exit(98);
            ::setenv("HOME", (dir + "/").c_str(), 1);
            ::unsetenv("XDG_CONFIG_HOME");
            ::unsetenv("XDG_DATA_HOME");
            std::vector<char*> argv{const_cast<char*>(GORVEN_BINARY)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(GORVEN_BINARY, argv.data());
            ::_exit(99);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        in_fd = to_child[1];
        out_fd = from_child[0];
        ::fcntl(out_fd, F_SETFL, O_NONBLOCK);
        return pid > 0;
    }
    void type(const std::string& text) const { EXPECT_EQ(::write(in_fd, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    void end_input() {
        ::close(in_fd);
        in_fd = -1;
    }
    // Reads what came out for up to wait_ms; true once the client has ended.
    bool pump(int wait_ms) {
        auto until = clock_type::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(out_fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
            int st = 0;
            if (status < 0 && ::waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
            if (status >= 0) {
                while ((n = ::read(out_fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
                return true;
            }
            if (clock_type::now() >= until) return false;
            pollfd p{out_fd, POLLIN, 0};
            ::poll(&p, 1, 20);
        }
    }
    bool wait_output(const std::string& text, int wait_ms = 2000) {
        auto until = clock_type::now() + std::chrono::milliseconds(wait_ms);
        while (out.find(text) == std::string::npos && clock_type::now() < until)
            if (pump(20)) break;
        return out.find(text) != std::string::npos;
    }
};

TEST(line_mode_e2e, batch_plays_a_game_from_a_pipe_and_waits_for_it_to_close) {
    test_server game;
    ASSERT_NE(game.port, 0);
    batch_client c;
    ASSERT_TRUE(c.start({"--batch"}));
    c.type("#session a {127.0.0.1 " + std::to_string(game.port) + "}\nsay hi\n");
    c.end_input();
    ASSERT_GE(game.accept_client(), 0);
    ASSERT_TRUE(game.send("Welcome to the game.\r\nA second line.\r\n"));
    EXPECT_TRUE(game.wait_for("say hi\n\r")) << testing::PrintToString(game.received[0]);
    ASSERT_TRUE(c.wait_output("A second line.\n")) << c.out;
    // Standard input has ended, but the session is open: the client stays.
    EXPECT_FALSE(c.pump(300)) << c.out;
    ASSERT_TRUE(game.send("Goodbye.\r\n"));
    game.close_client();
    ASSERT_TRUE(c.pump(2000)) << c.out;
    EXPECT_EQ(c.status, 0);
    std::vector<std::string> lines = lines_of(c.out);
    std::vector<std::string> expected = {
        "GORVEN++ version 1.0 beta. Type #help for the commands, #end to quit.",
        "#ERROR - COULDN'T OPEN THAT FILE.",
        "#Trying to connect..",
        "#Connected",
        "Welcome to the game.",
        "A second line.",
        "Goodbye.",
        "#SESSION 'a' DIED.",
        "#THERE'S NO ACTIVE SESSION NOW.",
    };
    EXPECT_EQ(lines, expected) << c.out;
    EXPECT_EQ(c.out.find('\033'), std::string::npos);
    EXPECT_EQ(c.out.find('\r'), std::string::npos);
}

TEST(line_mode_e2e, batch_says_a_prompt_the_game_goes_on_with_once) {
    // Each case: the game sends first, then after 300 ms (past the prompt wait) the player
    // types typed (if any) and the game sends then; the lines after "#Connected".
    const struct {
        std::string first, typed, then;
        std::vector<std::string> expected;
    } cases[] = {
        {"ab", "", "cd\r\nnext\r\n", {"ab", "cd", "next"}},
        {"HP:100> ", "", "\r\nnext\r\n", {"HP:100> ", "next"}},            // nothing added to it
        {"Name: " + bytes({255, 249}), "bob", "next\r\n", {"Name: ", "next"}},  // a GA ends it
        {"Name: ", "bob", "next\r\n", {"Name: ", "next"}},                       // so does a typed line
        // A message between (nothing sent, so the prompt stays open): still only the rest.
        {"ab", "#showme between", "cd\r\nnext\r\n", {"ab", "between", "cd", "next"}},
    };
    for (const auto& k : cases) {
        test_server game;
        ASSERT_NE(game.port, 0);
        batch_client c;
        ASSERT_TRUE(c.start({"--batch"}));
        c.type("#session a {127.0.0.1 " + std::to_string(game.port) + "}\n");
        ASSERT_GE(game.accept_client(), 0);
        ASSERT_TRUE(c.wait_output("#Connected\n")) << c.out;
        ASSERT_TRUE(game.send(k.first));
        ASSERT_TRUE(c.wait_output("\n" + k.expected[0] + "\n")) << c.out;
        c.pump(300);
        if (!k.typed.empty()) {
            c.type(k.typed + "\n");
            if (k.typed[0] == '#') {
                EXPECT_TRUE(c.wait_output("between\n")) << c.out;
            } else {
                EXPECT_TRUE(game.wait_for(k.typed + "\n\r"));
            }
        }
        ASSERT_TRUE(game.send(k.then));
        ASSERT_TRUE(c.wait_output("next\n")) << c.out;
        c.type("#end\n");
        ASSERT_TRUE(c.pump(2000)) << c.out;
        std::vector<std::string> lines = lines_of(c.out);
        auto connected = std::find(lines.begin(), lines.end(), "#Connected");
        ASSERT_NE(connected, lines.end()) << c.out;
        std::vector<std::string> after(connected + 1, std::find(connected, lines.end(), "next") + 1);
        EXPECT_EQ(after, k.expected) << testing::PrintToString(k.first);
    }
}

TEST(line_mode_e2e, batch_ends_on_end_and_at_the_end_of_input_with_no_session) {
    struct {
        std::vector<std::string> args;
        std::string input;
        std::string last_line;
    } cases[] = {
        {{"--batch"}, "#showme one\n#showme two", "two"},                       // a last line without its end
        {{"--batch", "-e", "#showme from -e"}, "", "from -e"},
        {{"--batch"}, "#end\n#showme never\n", "Your blood freezes as you hear GORVEN's death cry."},
        {{"--batch", "--ansi"}, "#showme \x01\x0e" "yellow\n", "\033[0;1;33myellow\033[0m"},
        // Nothing pages back through batch mode: it keeps no scrollback unless asked.
        {{"--batch"}, "#scrollback\n", "#The scrollback holds 0 rows; it keeps at most 0."},
    };
    for (const auto& k : cases) {
        batch_client c;
        c.write_file("gorven.rc", "#nop\n");
        ASSERT_TRUE(c.start(k.args));
        c.type(k.input);
        c.end_input();
        ASSERT_TRUE(c.pump(2000)) << c.out;
        EXPECT_EQ(c.status, 0) << c.out;
        std::vector<std::string> lines = lines_of(c.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), k.last_line) << c.out;
        EXPECT_EQ(c.out.find("never"), std::string::npos) << c.out;
    }
}

// The "> " lines of a replay, in order.
std::vector<std::string> sent_lines(const std::string& out) {
    std::vector<std::string> sent;
    for (const auto& line : lines_of(out))
        if (line.rfind("> ", 0) == 0) sent.push_back(line.substr(2));
    return sent;
}

TEST(line_mode_e2e, replay_fires_the_actions_a_game_sending_the_same_bytes_fires) {
    // A log with colours, a prompt without its line end, lines in pieces of every kind.
    std::string log;
    for (int i = 0; i < 300; ++i) {
        log += "\033[1;32mAlric tells you 'hello " + std::to_string(i) + "'\033[0m\r\n";
        if (i % 7 == 0) log += "A rat arrives from the north.\r\n";
        if (i % 11 == 0) log += "HP 100/100> ";
        log += "You see nothing special.\n\r";
    }
    log += "The end.\r\n";
    const std::string triggers =
        "#action {^Alric tells you '%1'} {reply thanks for %1}\n"
        "#action {%1 arrives from the %2.} {kill %1;#showme killing %1}\n"
        "#substitute {special} {SPECIAL}\n"
        "#action {SPECIAL} {look}\n";

    batch_client replay;
    replay.write_file("night.log", log);
    replay.write_file("t.rc", triggers);
    ASSERT_TRUE(replay.start({"--batch", "--replay", "night.log", "t.rc"}));
    replay.end_input();
    ASSERT_TRUE(replay.pump(10000)) << replay.out.substr(0, 2000);
    EXPECT_EQ(replay.status, 0);
    std::vector<std::string> replayed = sent_lines(replay.out);

    test_server game;
    ASSERT_NE(game.port, 0);
    batch_client live;
    live.write_file("t.rc", triggers);
    ASSERT_TRUE(live.start({"--batch", "t.rc"}));
    live.type("#session a {127.0.0.1 " + std::to_string(game.port) + "}\n");
    live.end_input();
    ASSERT_GE(game.accept_client(), 0);
    ASSERT_TRUE(game.send(log));
    ASSERT_TRUE(live.wait_output("The end.\n", 5000)) << live.out.substr(0, 2000);
    EXPECT_TRUE(game.wait_for("look\n\r"));
    game.close_client();
    ASSERT_TRUE(live.pump(2000));
    std::vector<std::string> from_game = lines_of(game.received[0]);
    for (auto& line : from_game)
        if (!line.empty() && line[0] == '\r') line.erase(0, 1);
    while (!from_game.empty() && from_game.back().empty()) from_game.pop_back();

    ASSERT_EQ(replayed.size(), 300u + 43u + 300u);
    EXPECT_EQ(replayed.front(), "reply thanks for hello 0");
    EXPECT_EQ(replayed, from_game);
    // The steps ran on the lines shown: the action's message and the substitute.
    EXPECT_NE(replay.out.find("killing A rat\n"), std::string::npos);
    EXPECT_NE(replay.out.find("\nSPECIAL\n"), std::string::npos);
}

TEST(line_mode_e2e, replay_of_a_missing_file_ends_with_status_1) {
    batch_client c;
    ASSERT_TRUE(c.start({"--batch", "--replay", "no-such.log"}));
    c.end_input();
    ASSERT_TRUE(c.pump(2000));
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, "");
}

TEST(line_mode_e2e, reader_writes_each_line_once_below_the_half_typed_line) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start({"--reader", "-e", "#session a {127.0.0.1 " + std::to_string(game.port) + "}"}));
    ASSERT_GE(game.accept_client(), 0);
    ASSERT_TRUE(t.wait_for("#Connected")) << t.dump();
    // The terminal type cycle: the third answer is the MTTS number.
    const std::string send = bytes({255, 250, 24, 1, 255, 240});
    ASSERT_TRUE(game.send(bytes({255, 253, 24}) + send + send + send));
    ASSERT_TRUE(game.wait_for("MTTS ")) << testing::PrintToString(game.received[0]);
    ASSERT_TRUE(game.wait_for(bytes({255, 240}), 0, 500));
    std::size_t at = game.received[0].find("MTTS ");
    int mtts = std::atoi(game.received[0].c_str() + at + 5);
    EXPECT_NE(mtts & 64, 0) << mtts;

    t.send_text("hel");
    ASSERT_TRUE(t.wait_for("hel")) << t.dump();
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "server line " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(game.send(lines));
    ASSERT_TRUE(t.wait_for("server line 40")) << t.dump();
    t.send_text("lo");
    ASSERT_TRUE(t.wait_for("hello")) << t.dump();

    std::vector<std::string> screen = t.rows();
    int last = static_cast<int>(screen.size()) - 1;
    while (last > 0 && screen[last].empty()) --last;
    EXPECT_EQ(screen[last], "hello") << t.dump();
    EXPECT_EQ(screen[last - 1], "server line 40") << t.dump();

    // tmux's history holds every line once, in order, with the typed line after them.
    std::vector<std::string> history = t.history_rows();
    std::vector<std::string> server_rows;
    for (const auto& row : history)
        if (row.rfind("server line ", 0) == 0) server_rows.push_back(row);
    std::vector<std::string> expected;
    for (int i = 1; i <= 40; ++i) expected.push_back("server line " + std::to_string(i));
    EXPECT_EQ(server_rows, expected);
    int connected = 0;
    for (const auto& row : history) connected += row == "#Connected";
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(std::count(history.begin(), history.end(), std::string("hello")), 1);
    EXPECT_EQ(std::count(history.begin(), history.end(), std::string("hel")), 0);

    // The typed line is sent whole.
    t.send_key("Enter");
    EXPECT_TRUE(game.wait_for("hello\n\r"));
    // The status line is said when it changes, and again when Ctrl-T asks.
    t.type_line("#statline HP 42");
    ASSERT_TRUE(t.wait_for("Status line: HP 42")) << t.dump();
    t.send_key("C-t");
    auto said = [&] {
        std::vector<std::string> all = t.history_rows();
        return std::count(all.begin(), all.end(), std::string("Status line: HP 42"));
    };
    for (int i = 0; i < 100 && said() < 2; ++i) ::usleep(20000);
    EXPECT_EQ(said(), 2) << t.dump();
    // Bound keys work as on the full screen: the terminal's sequences are decoded here.
    t.type_line("#bind {F5} {#showme five pressed}");
    t.type_line("#bind {Alt-x} {#showme alt x pressed}");
    t.send_key("F5");
    t.send_key("M-x");
    auto shown_alone = [&](const std::string& line) {
        for (int i = 0; i < 100; ++i, ::usleep(20000)) {
            std::vector<std::string> all = t.history_rows();
            if (std::find(all.begin(), all.end(), line) != all.end()) return true;
        }
        return false;
    };
    EXPECT_TRUE(shown_alone("five pressed")) << t.dump();
    EXPECT_TRUE(shown_alone("alt x pressed")) << t.dump();
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(line_mode_e2e, reader_follows_a_resize_at_once) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start({"--reader", "-e", "#session a {127.0.0.1 " + std::to_string(game.port) + "}"}));
    ASSERT_GE(game.accept_client(), 0);
    ASSERT_TRUE(t.wait_for("#Connected")) << t.dump();
    ASSERT_TRUE(game.send(bytes({255, 253, 31})));  // the server asks for the window size
    const std::string naws_80 = bytes({255, 250, 31, 0, 80});
    ASSERT_TRUE(game.wait_for(naws_80)) << testing::PrintToString(game.received[0]);
    // Nothing typed and nothing sent: the resize alone wakes the client.
    t.resize(100, 30);
    EXPECT_TRUE(game.wait_for(bytes({255, 250, 31, 0, 100}), 0, 1000)) << testing::PrintToString(game.received[0]);
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
