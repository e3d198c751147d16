// Session logs: the #log messages, the bytes a log receives, lines typed with the echo off,
// and a logging session against a loopback server.
#include "commands/files.h"
#include "files/log.h"

#include <string>
#include <vector>

#include "command/parser.h"
#include "console/headless.h"
#include "base/settings.h"
#include "files/files_fixture.h"
#include "support/test_server.h"

namespace {

struct log_test : files_test {};

}  // namespace

TEST_F(log_test, log_command_opens_closes_and_complains) {
    const struct {
        bool session;
        bool open_before;
        const char* arg;
        std::vector<std::string> messages;
        bool open_after;
        const char* created;   // a file that must exist afterwards, with this text
        const char* text;
    } cases[] = {
        {false, false, "x.log", {"#THERE'S NO SESSION TO LOG."}, false, nullptr, nullptr},
        {true, false, "", {"#SPECIFY A FILENAME."}, false, nullptr, nullptr},
        // The braces come off, as for the other file commands.
        {true, false, "{my log}", {"#OK. LOGGING TO {my log} (raw)."}, true, "my log", ""},
        {true, false, "{flood.log}", {"#OK. LOGGING TO {flood.log} (raw)."}, true, "flood.log", ""},
        {true, false, "{}", {"#SPECIFY A FILENAME."}, false, nullptr, nullptr},
        // An existing file is emptied, unless append keeps what it holds.
        {true, false, "old.log", {"#OK. LOGGING TO {old.log} (raw)."}, true, "old.log", ""},
        {true, false, "old.log append", {"#OK. LOGGING TO {old.log} (raw, appended)."}, true, "old.log", "earlier text\n"},
        {true, false, "{old.log} plain append", {"#OK. LOGGING TO {old.log} (plain, appended)."}, true, "old.log",
         "earlier text\n"},
        {true, false, "p.log plain", {"#OK. LOGGING TO {p.log} (plain)."}, true, "p.log", ""},
        {true, false, "h.log html", {"#OK. LOGGING TO {h.log} (html)."}, true, "h.log", nullptr},
        {true, false, "f.log fancy", {"#LOG {file} TAKES raw, plain OR html, AND append."}, false, nullptr, nullptr},
        // An open log: #log alone or its own name closes it, another name goes on there.
        {true, true, "", {"#OK. LOGGING TO {first.log} TURNED OFF."}, false, nullptr, nullptr},
        {true, true, "first.log", {"#OK. LOGGING TO {first.log} TURNED OFF."}, false, nullptr, nullptr},
        {true, true, "other.log", {"#OK. LOGGING TO {first.log} TURNED OFF.", "#OK. LOGGING TO {other.log} (raw)."},
         true, "other.log", ""},
        {true, true, "f.log fancy", {"#LOG {file} TAKES raw, plain OR html, AND append."}, true, nullptr, nullptr},
        {true, false, "no/such/folder/x.log", {"#COULDN'T OPEN FILE {no/such/folder/x.log}."}, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        reset_client();
        write_file("old.log", "earlier text\n");
        session_record* s = c.session ? add_session("mud") : nullptr;
        if (c.open_before) {
            s->log_file.reset(std::fopen("first.log", "w"));
            s->log_name = "first.log";
        }
        EXPECT_EQ(cmd_log(c.arg, s), s);
        EXPECT_EQ(shown_lines(), c.messages);
        if (s != nullptr) {
            EXPECT_EQ(s->log_file != nullptr, c.open_after);
        }
        if (c.created != nullptr && c.text != nullptr) {
            EXPECT_EQ(read_file(c.created), c.text);
        }
        EXPECT_EQ(read_file("x.log"), "<missing>");
        EXPECT_EQ(read_file("f.log"), "<missing>");
        EXPECT_EQ(read_file("{my log}"), "<missing>");
        EXPECT_EQ(read_file("{flood.log}"), "<missing>");
    }
}

TEST_F(log_test, log_holds_the_bytes_exactly_and_at_once) {
    session_record* s = add_session("mud");
    ASSERT_EQ(cmd_log("game.log", s), s);
    const char received[] = "Hello\r\n\x1b[1mbold\0zero\n\rprompt> ";
    log_received(s, received, sizeof received - 1);
    log_sent_line(s, "north");
    log_sent_line(s, "");
    log_raw(s, "s\n", 2);
    log_received(s, "more", 4);
    // Read while the log is still open: every write is on disk already.
    const std::string expected = std::string(received, sizeof received - 1) + "north\n\ns\nmore";
    EXPECT_EQ(read_file("game.log"), expected);
    // A session without a log is left alone.
    session_record* quiet = add_session("other");
    log_received(quiet, "x", 1);
    log_sent_line(quiet, "x");
    EXPECT_EQ(read_file("game.log"), expected);
}

TEST_F(log_test, lines_typed_with_the_echo_off_stay_out_of_the_log) {
    session_record* s = add_session("mud");
    ASSERT_EQ(cmd_log("game.log", s), s);
    log_hide_sent_lines = 1;
    send_command("hunter2", "", s);
    log_hide_sent_lines = 0;
    send_command("look", "", s);
    EXPECT_EQ(sent(), "hunter2\n\rlook\n\r");
    EXPECT_EQ(read_file("game.log"), "look\n");
}

TEST_F(log_test, logging_session_against_a_server) {
    test_server server;
    ASSERT_NE(server.port, 0);
    const std::string address = "127.0.0.1 " + std::to_string(server.port);
    type_line("#session mud " + address);
    session_record* s = active_session;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(server.accept_client(), 0);
    type_line("#log game.log");
    ASSERT_NE(s->log_file, nullptr);
    // A gag changes what is shown, never what is logged.
    type_line("#gag {Hello}");

    ASSERT_TRUE(server.send("Hello there\r\nprompt> "));
    EXPECT_TRUE(pump_session_until(s, [] { return read_file("game.log").find("prompt> ") != std::string::npos; }));
    type_line("north;;look");
    EXPECT_TRUE(server.wait_for("north\n\r\n\rlook\n\r"));

    // A password typed at the keyboard after the server asked for it.
    settings.input_echo = 0;
    headless_push_keys("hunter2\r");
    EXPECT_TRUE(run_passes_until([&] { return server.wait_for("hunter2\n\r", 0, 20); }));
    type_line("#log");
    EXPECT_EQ(read_file("game.log"), "Hello there\r\nprompt> north\n\nlook\n");
}
