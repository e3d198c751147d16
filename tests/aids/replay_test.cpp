// Replaying a log: the file's bytes go through the telnet layer, the decoder and the
// triggers as a server's would, what the actions send is shown after "> " in order and
// sent nowhere, the session ends with the file, and a speed paces the lines.
#include "aids/replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/headless.h"
#include "console/line_mode.h"
#include "console/terminal.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/test_server.h"

namespace {

struct replay_test : client_test {
    std::string path;
    void TearDown() override {
        if (!path.empty()) ::unlink(path.c_str());
        client_test::TearDown();
    }
    // A file holding the bytes, open for reading.
    int file_with(const std::string& bytes) {
        char name[] = "/tmp/gorven-replay-XXXXXX";
        int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        path = name;
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::lseek(fd, 0, SEEK_SET);
        return fd;
    }
};

TEST_F(replay_test, actions_fire_in_order_and_their_sends_are_shown) {
    line_mode.kind = line_mode_kind::batch;
    type_line("#action {^You see %1.} {look %1;#showme seen %1}");
    // Telnet commands in the log are taken by the telnet layer, never shown or answered.
    int fd = file_with("You see a cat.\r\n\xff\xfb\x01nothing here\r\nYou see a dog.\r\n");
    session_record* s = replay_start(fd, "night.log", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(active_session, s);
    EXPECT_EQ(s->name, "replay");
    ASSERT_TRUE(run_passes_until([&] { return session_list == nullptr; }));
    terminal_flush();
    std::string out = headless_line_output;
    // The actions run before their line is shown, as for a server's line.
    EXPECT_EQ(out, "#Ok. {^You see %1.} now triggers {look %1;#showme seen %1}\n"
                   "#Replaying night.log in session 'replay'.\n"
                   "[ACTION: look a cat;#showme seen a cat]\n> look a cat\nseen a cat\nYou see a cat.\n"
                   "nothing here\n"
                   "[ACTION: look a dog;#showme seen a dog]\n> look a dog\nseen a dog\nYou see a dog.\n"
                   "#SESSION 'replay' DIED.\n#THERE'S NO ACTIVE SESSION NOW.\n");
}

TEST_F(replay_test, typed_lines_and_moves_are_shown_too) {
    int fd = file_with("");
    session_record* s = replay_start(fd, "empty.log", 0);
    ASSERT_NE(s, nullptr);
    type_line("say hi");
    type_line("n");
    type_line("#return");
    std::vector<std::string> lines = shown_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"> say hi", "> n", "> s"}));
}

TEST_F(replay_test, a_speed_paces_the_lines) {
    line_mode.kind = line_mode_kind::batch;
    int fd = file_with("one\r\ntwo\r\nthree\r\n");
    auto start = std::chrono::steady_clock::now();
    ASSERT_NE(replay_start(fd, "paced.log", 10), nullptr);
    ASSERT_TRUE(run_passes_until([&] { return session_list == nullptr; }, 1000));
    auto took = std::chrono::steady_clock::now() - start;
    // Ten lines a second: the third line comes no sooner than 0.3 s after the start.
    EXPECT_GE(took, std::chrono::milliseconds(280));
    terminal_flush();
    EXPECT_NE(headless_line_output.find("one\ntwo\nthree\n"), std::string::npos) << headless_line_output;
}

}  // namespace
