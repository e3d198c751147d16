// The main loop over the headless keyboard and real loopback sessions: one key per pass,
// the entered-line steps in their order, and readable sessions served in the same pass.
#include "app/main_loop.h"

#include <sys/ioctl.h>

#include <chrono>
#include <string>

#include "command/sessions.h"
#include "console/cells.h"
#include "console/editor.h"
#include "console/headless.h"
#include "console/terminal.h"
#include "console/screen.h"
#include "base/settings.h"
#include "net/connection.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/test_server.h"

namespace {

struct main_loop_test : client_test {
    static void passes(int n) {
        for (int i = 0; i < n; ++i) main_loop_pass();
    }
    // Types the keys and runs one pass per key byte (an extended key takes one pass).
    static void type(const std::string& keys) {
        headless_push_keys(keys);
        for (int i = 0; i < 2000 && key_waiting(); ++i) main_loop_pass();
    }
    session_record* connect(test_server& server, const char* name) {
        std::string address = "127.0.0.1 " + std::to_string(server.port);
        active_session = open_session(name, address.c_str(), active_session);
        EXPECT_GE(server.accept_client(), 0);
        return active_session;
    }
};

TEST_F(main_loop_test, one_key_per_pass_and_the_cursor_back_on_the_input_row) {
    main_loop_enter();
    headless_push_keys("abc");
    main_loop_pass();
    EXPECT_STREQ(editor.input_line, "a");
    set_cursor(3, 4);
    main_loop_pass();
    EXPECT_STREQ(editor.input_line, "ab");
    EXPECT_EQ(memory_row_text(input_row()), "ab");
    main_loop_pass();
    EXPECT_EQ(cursor_row(), input_row());
    EXPECT_EQ(cursor_col(), 3);
}

TEST_F(main_loop_test, zero_prefix_becomes_the_extended_byte) {
    // 0 75 is Left, as 224 75 is: the x goes in before the b.
    headless_push_keys(std::string("ab\0Kx", 5));
    for (int i = 0; i < 4; ++i) main_loop_pass();
    EXPECT_STREQ(editor.input_line, "axb");
}

TEST_F(main_loop_test, screen_goes_out_once_the_keys_run_dry) {
    headless_push_keys("abcdef");
    for (int i = 0; i < 6; ++i) main_loop_pass();
    int during = headless_stats.flushes;
    main_loop_pass();
    EXPECT_LT(during, 6);
    EXPECT_GT(headless_stats.flushes, during);
}

// A client that keeps catching up (a key, then nothing, again and again) still shows every
// change, but not more often than every few milliseconds.
TEST_F(main_loop_test, flushes_while_catching_up_are_spaced_out) {
    auto start = std::chrono::steady_clock::now();
    int before = headless_stats.flushes;
    for (int i = 0; i < 5; ++i) {
        headless_push_keys("a");
        main_loop_pass();   // the key
        main_loop_pass();   // ran dry: the echo goes out
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(headless_stats.flushes - before, 5);
    EXPECT_GE(elapsed, std::chrono::milliseconds(16));
}

TEST_F(main_loop_test, empty_line_keeps_last_line) {
    type("look\r");
    EXPECT_STREQ(main_loop_data.last_line, "look");
    EXPECT_EQ(editor.history_pos, -1);
    type("\r");
    EXPECT_STREQ(main_loop_data.last_line, "look");
}

TEST_F(main_loop_test, repeated_line_is_sent_twice_and_recorded_once) {
    test_server server;
    session_record* s = connect(server, "mud");
    ASSERT_NE(s, nullptr);
    type("north\r");
    type("north\r");
    EXPECT_TRUE(server.wait_for("north\n\rnorth\n\r"));
    EXPECT_EQ(s->history[0], "north");
    EXPECT_EQ(s->history[1], "");
}

TEST_F(main_loop_test, line_typed_with_the_echo_off_stays_out_of_the_history) {
    test_server server;
    session_record* s = connect(server, "mud");
    ASSERT_NE(s, nullptr);
    settings.input_echo = 0;
    type("hunter2\r");
    EXPECT_TRUE(server.wait_for("hunter2\n\r"));
    EXPECT_EQ(s->history[0], "");
    EXPECT_STREQ(main_loop_data.last_line, "hunter2");
    EXPECT_EQ(memory_row_text(input_row()), "");
}

TEST_F(main_loop_test, closed_server_is_torn_down_while_others_are_served) {
    test_server first, second;
    session_record* a = connect(first, "one");
    session_record* b = connect(second, "two");
    ASSERT_TRUE(a && b);
    first.close_client();
    second.send("still here\r\n");
    bool done = run_passes_until([&] { return !session_alive(a); });
    EXPECT_TRUE(done);
    EXPECT_TRUE(session_alive(b));
    EXPECT_TRUE(run_passes_until([] {
        for (const auto& row : shown_lines())
            if (row.find("still here") != std::string::npos) return true;
        return false;
    }));
}

// Bytes still waiting on the session's socket.
static int bytes_waiting(const session_record* s) {
    int waiting = -1;
    return ioctl(s->socket, FIONREAD, &waiting) == 0 ? waiting : -1;
}

TEST_F(main_loop_test, reads_are_short_while_keys_wait) {
    test_server server;
    session_record* s = connect(server, "mud");
    ASSERT_TRUE(s);
    std::string flood;
    // More than a short read and a full one take, and little enough to wait whole in the socket.
    while (flood.size() < recv_chunk + 4 * typing_recv_chunk) flood += "The orc hits you hard with a club.\r\n";
    ASSERT_TRUE(server.send(flood));
    int total = static_cast<int>(flood.size());
    ASSERT_TRUE(wait_pending(s, total));
    headless_push_keys("ab");
    main_loop_pass();   // takes "a"; "b" still waits, so the read is short
    EXPECT_EQ(bytes_waiting(s), total - typing_recv_chunk);
    main_loop_pass();   // takes "b": no key waits any more
    EXPECT_EQ(bytes_waiting(s), total - typing_recv_chunk - recv_chunk);
    EXPECT_STREQ(editor.input_line, "ab");
}

TEST_F(main_loop_test, a_reply_held_in_a_pass_leaves_once_nothing_more_comes) {
    test_server server;
    session_record* s = connect(server, "mud");
    ASSERT_TRUE(s);
    type_line("#action {ping} {pong}");
    ASSERT_TRUE(server.send("ping\r\n"));
    ASSERT_TRUE(wait_readable(s));
    main_loop_pass();   // reads and answers; the answer may wait
    main_loop_pass();   // nothing more to read: it goes before the loop sleeps
    EXPECT_TRUE(server.wait_for("pong\n\r", 0, 100));
}

TEST_F(main_loop_test, an_action_that_ends_another_readable_session_is_safe) {
    test_server first, second;
    session_record* one = connect(first, "one");
    session_record* two = connect(second, "two");  // newest: served first in a pass
    ASSERT_TRUE(one && two);
    type_line("#action {kill one} {#one #zap}");
    first.send("one speaks\r\n");
    second.send("kill one\r\n");
    ASSERT_TRUE(wait_readable(one));
    ASSERT_TRUE(wait_readable(two));
    main_loop_pass();  // both readable in the same pass; "two" ends "one" before its turn
    EXPECT_FALSE(session_alive(one));
    EXPECT_TRUE(session_alive(two));
    EXPECT_EQ(active_session, two);
}

}  // namespace

namespace {

// A resize lays the screen out and tells every server that asked for the window size.
TEST_F(main_loop_test, a_new_terminal_size_relays_the_screen_and_goes_to_the_servers) {
    test_server asked, silent;
    session_record* naws = connect(asked, "asked");
    connect(silent, "silent");
    const std::string iac_do_naws = "\xff\xfd\x1f";
    ASSERT_TRUE(asked.send(iac_do_naws));
    const std::string will_and_80x23 = "\xff\xfb\x1f\xff\xfa\x1f" + std::string("\x00\x50\x00\x17", 4) + "\xff\xf0";
    ASSERT_TRUE(run_passes_until([&] { return asked.read_from(0, 0).find(will_and_80x23) != std::string::npos; }));
    ASSERT_TRUE(session_alive(naws));
    type("abc");

    headless_size = {100, 30};
    main_loop_pass();
    EXPECT_EQ(screen_cols(), 100);
    EXPECT_EQ(input_row(), 29);
    EXPECT_EQ(memory_row_text(29), "abc");
    EXPECT_EQ(cursor_row(), 29);
    EXPECT_EQ(memory_attr(28, 99), 112);
    const std::string naws_100x28 = "\xff\xfa\x1f" + std::string("\x00\x64\x00\x1c", 4) + "\xff\xf0";
    EXPECT_TRUE(asked.wait_for(will_and_80x23 + naws_100x28));
    EXPECT_EQ(silent.read_from(0, 50), "");
}

}  // namespace
