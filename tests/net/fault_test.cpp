// Hostile servers on 127.0.0.1: connections that die mid-line or are reset while the client
// sends, a server that sends one byte at a time or floods while keys are typed, one that
// stops reading, many sessions at once, a port that never completes the handshake, and a
// name server that takes its time.
// In every case the client must keep running and only the session concerned may end.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/cells.h"
#include "console/editor.h"
#include "console/screen.h"
#include "command/sessions.h"
#include "console/headless.h"
#include "app/main_loop.h"
#include "app/pipeline.h"
#include "net/connection.h"
#include "net/lookup.h"
#include "net/socket.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/test_server.h"

namespace {

using fault_clock = std::chrono::steady_clock;

long elapsed_ms(fault_clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(fault_clock::now() - since).count());
}

int count_lines(const std::string& text) {
    int n = 0;
    for (const auto& line : shown_lines())
        if (line == text) ++n;
    return n;
}

struct fault_test : client_test {
    test_server server{32};

    // While the attempt t waits (an 800 ms time-out, started at start): keys typed, a line of
    // the other session and the timer #after set there all come through early, and then the
    // attempt ends by its time-out with its message, the other session active again.
    void expect_nothing_held_until_the_time_out(session_record* t, session_record* other,
                                                fault_clock::time_point start) {
        headless_push_keys("abc");
        ASSERT_TRUE(server.send("other talks\r\n", 0));
        long typed_at = -1, other_at = -1, timer_at = -1;
        for (int pass = 0; pass < 100000 && session_in_list(t) && elapsed_ms(start) < 3000; ++pass) {
            main_loop_pass();
            if (typed_at < 0 && std::strcmp(editor.input_line, "abc") == 0) typed_at = elapsed_ms(start);
            if (other_at < 0 && count_lines("other% other talks") == 1) other_at = elapsed_ms(start);
            if (timer_at < 0 && server.read_from(0, 0).find("say the timer ran") != std::string::npos)
                timer_at = elapsed_ms(start);
        }
        long ended_at = elapsed_ms(start);
        EXPECT_FALSE(session_in_list(t));
        EXPECT_GE(ended_at, 750);
        EXPECT_LT(ended_at, 2000);
        for (long at : {typed_at, other_at, timer_at}) {
            EXPECT_GE(at, 0) << typed_at << " " << other_at << " " << timer_at << " " << editor.input_line;
            EXPECT_LT(at, 700);
        }
        EXPECT_EQ(count_lines("#CONNECTION TIMED OUT."), 1);
        EXPECT_EQ(active_session, other);
    }

    session_record* connect(const char* name) {
        std::string address = "127.0.0.1 " + std::to_string(server.port);
        session_record* before = active_session;
        session_record* s = open_session(name, address.c_str(), active_session);
        return s == before ? nullptr : s;
    }
};

TEST_F(fault_test, server_closing_mid_line_shows_the_fragment_and_ends_only_that_session) {
    session_record* other = connect("other");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(server.accept_client(), 0);
    session_record* s = connect("mud");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(server.accept_client(), 1);

    ASSERT_TRUE(server.send("You see a half-writ", 1));
    server.close_client(1);
    EXPECT_FALSE(pump_session_until(s, [] { return false; }));
    EXPECT_FALSE(session_alive(s));
    EXPECT_TRUE(session_alive(other));
    EXPECT_EQ(active_session, other);
    EXPECT_EQ(count_lines("You see a half-writ"), 1);
    EXPECT_EQ(count_lines("#SESSION 'mud' DIED."), 1);
    EXPECT_EQ(count_lines("#SESSION 'other' ACTIVATED."), 1);

    // The survivor still talks both ways.
    write_to_mud("look", other);
    EXPECT_TRUE(server.wait_for("look\n\r", 0));
}

TEST_F(fault_test, reset_while_the_client_sends_ends_the_session_not_the_client) {
    session_record* s = connect("mud");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(server.accept_client(), 0);
    server.reset_client(0);

    // The first send after the reset may still be accepted locally; later ones fail.
    auto start = fault_clock::now();
    for (int i = 0; i < 50 && !s->broken && session_alive(s); ++i) {
        write_to_mud("kill orc", s);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(run_passes_until([&] { return !session_alive(s); }));
    EXPECT_LT(elapsed_ms(start), 2000);
    EXPECT_FALSE(session_alive(s));
    EXPECT_EQ(active_session, nullptr);
    EXPECT_EQ(count_lines("#SESSION 'mud' DIED."), 1);
    EXPECT_EQ(count_lines("#THERE'S NO ACTIVE SESSION NOW."), 1);

    // Still running: a new connection works.
    session_record* again = connect("again");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(server.accept_client(), 1);
    write_to_mud("hello", again);
    EXPECT_TRUE(server.wait_for("hello\n\r", 1));
}

TEST_F(fault_test, one_byte_at_a_time_loses_and_repeats_nothing) {
    session_record* s = connect("mud");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(server.accept_client(), 0);

    // Every read is one byte; the lines must come out whole, once and in order, and the
    // unfinished last line waits until its wait is over.
    const std::string text = "north\r\nsouth";
    for (char c : text) {
        ASSERT_TRUE(server.send(std::string(1, c)));
        ASSERT_TRUE(wait_pending(s, 1));
        process_server_data(s);
        ASSERT_TRUE(session_alive(s));
    }
    auto server_lines = [] {
        std::vector<std::string> lines;
        for (const auto& line : shown_lines())
            if (line[0] != '#') lines.push_back(line);  // skip the connection messages
        return lines;
    };
    EXPECT_EQ(server_lines(), std::vector<std::string>{"north"});
    process_held_prompt(s);
    EXPECT_EQ(server_lines(), (std::vector<std::string>{"north", "south"}));
}

// Sends blocks to one socket until stopped or the total is out; the test's own thread.
struct flooder {
    int fd;
    std::size_t total;
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> sent{0};
    std::thread worker;

    flooder(int socket_fd, std::size_t bytes) : fd(socket_fd), total(bytes) {
        worker = std::thread([this] {
            std::string block;
            while (block.size() < 64 * 1024) block += "The orc hits you hard. You are bleeding.\r\n";
            while (!stop && sent < total) {
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                ssize_t n = ::send(fd, block.data(), std::min(block.size(), total - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
                if (n > 0) sent += static_cast<std::size_t>(n);
            }
        });
    }
    ~flooder() {
        stop = true;
        worker.join();
    }
};

TEST_F(fault_test, keys_are_handled_every_pass_during_a_flood_and_the_line_arrives_intact) {
    session_record* s = connect("mud");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(server.accept_client(), 0);
    flooder flood(server.clients[0], 50u << 20);
    ASSERT_TRUE(wait_readable(s));

    const std::string line = "say the flood will not stop me";
    auto start = fault_clock::now();
    for (std::size_t i = 0; i < line.size(); ++i) {
        ASSERT_TRUE(wait_readable(s, 500)) << "the flood is still waiting to be read";
        headless_push_keys(line.substr(i, 1));
        main_loop_pass();
        ASSERT_EQ(std::string(editor.input_line), line.substr(0, i + 1)) << "key " << i;
    }
    headless_push_keys("\r");
    main_loop_pass();
    EXPECT_STREQ(editor.input_line, "");
    EXPECT_LT(elapsed_ms(start), 1000) << "a pass must not drain the whole flood";
    EXPECT_TRUE(wait_readable(s, 500));
    // The server reads what the client sent while its own flood is still going.
    EXPECT_TRUE(server.wait_for(line + "\n\r"));
    EXPECT_TRUE(session_alive(s));
    const std::string& got = server.received[0];
    EXPECT_EQ(got.find(line + "\n\r"), got.rfind(line + "\n\r")) << "sent once";
}

TEST_F(fault_test, a_server_that_stops_reading_ends_its_session_within_the_send_deadline) {
    send_timeout_ms_setting = 300;
    session_record* stuck = connect("stuck");
    ASSERT_NE(stuck, nullptr);
    ASSERT_EQ(server.accept_client(), 0);
    session_record* fine = connect("fine");
    ASSERT_NE(fine, nullptr);
    ASSERT_EQ(server.accept_client(), 1);
    int small = 4096;
    setsockopt(stuck->socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(server.clients[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    // The server never reads client 0: 5 MB in lines of 1000 characters go into its queue
    // without waiting for the server.
    send_timeout_ms_setting = 1000;
    const std::string big(1000, 'x');
    auto start = fault_clock::now();
    for (int i = 0; i < 5000; ++i) write_to_mud(big.c_str(), stuck);
    EXPECT_LT(elapsed_ms(start), 500);
    EXPECT_EQ(stuck->broken, 0);
    // Meanwhile the other session goes on.
    write_to_mud("still here", fine);
    EXPECT_TRUE(server.wait_for("still here\n\r", 1));
    EXPECT_TRUE(session_alive(stuck));

    // Once its socket has taken nothing for the send time-out, the pass ends it, and only it.
    for (int pass = 0; pass < 100000 && session_alive(stuck) && elapsed_ms(start) < 3000; ++pass) main_loop_pass();
    EXPECT_FALSE(session_alive(stuck));
    EXPECT_GE(elapsed_ms(start), 1000);
    EXPECT_EQ(count_lines("#SESSION 'stuck' DIED."), 1);
    ASSERT_TRUE(session_alive(fine));
    write_to_mud("and still", fine);
    EXPECT_TRUE(server.wait_for("still here\n\rand still\n\r", 1));
}

TEST_F(fault_test, twenty_sessions_with_one_dying_keep_the_other_nineteen) {
    constexpr int count = 20;
    constexpr int victim = 7;
    std::vector<session_record*> sessions;
    for (int i = 0; i < count; ++i) {
        std::string name = "s" + std::to_string(i);
        session_record* s = connect(name.c_str());
        ASSERT_NE(s, nullptr) << name;
        ASSERT_EQ(server.accept_client(), i);
        sessions.push_back(s);
    }
    for (int i = 0; i < count; ++i) ASSERT_TRUE(server.send("line for s" + std::to_string(i) + "\r\n", i));
    server.close_client(victim);

    // Each session's line fires through the pipeline; only s19 (newest) is drawn.
    EXPECT_TRUE(run_passes_until([&] { return !session_alive(sessions[victim]); }, 400));
    run_passes_until([] { return false; }, 50, 200);
    EXPECT_EQ(count_lines("#SESSION 's7' DIED."), 1);
    EXPECT_EQ(count_lines("line for s19"), 1);
    EXPECT_EQ(active_session, sessions[count - 1]);
    for (int i = 0; i < count; ++i) {
        if (i == victim) continue;
        ASSERT_TRUE(session_alive(sessions[i])) << i;
        write_to_mud(("hi " + std::to_string(i)).c_str(), sessions[i]);
    }
    for (int i = 0; i < count; ++i) {
        if (i != victim) {
            EXPECT_TRUE(server.wait_for("hi " + std::to_string(i) + "\n\r", i)) << i;
        }
    }
}

// A TLS server that takes the connection but never answers the hello: while the handshake
// waits, keys are answered, another session's text arrives and timers run; the time-out
// then ends only the attempt, with its message, and the session before it is active again.
TEST_F(fault_test, a_handshake_that_never_comes_holds_nothing_else) {
    session_record* other = connect("other");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(server.accept_client(), 0);
    other->snooped = 1;
    test_server silent;   // never accepts: the hello waits in its queue unanswered
    connect_timeout_ms_setting = 800;
    type_line("#after {0.2} {say the timer ran}");   // a timer of other: it sends there
    auto start = fault_clock::now();
    type_line("#session t {127.0.0.1 " + std::to_string(silent.port) + " tls}");
    // A handshake that held the client would take the whole time-out.
    EXPECT_LT(elapsed_ms(start), connect_timeout_ms_setting / 2);
    session_record* t = active_session;
    ASSERT_NE(t, other);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->connecting, nullptr);
    write_to_mud("typed for t", t);   // waits with t, and goes with it

    expect_nothing_held_until_the_time_out(t, other, start);
    EXPECT_TRUE(session_alive(other));
}

TEST_F(fault_test, a_port_that_never_answers_the_handshake_times_out) {
    // A listener whose accept queue is full drops further handshakes without an answer.
    test_server silent(0);
    ASSERT_NE(silent.port, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(silent.port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    connect_timeout_ms_setting = 400;
    std::string address = "127.0.0.1 " + std::to_string(silent.port);
    auto start = fault_clock::now();
    // The session is there at once, connecting, and the client goes on meanwhile.
    session_record* s = open_session("silent", address.c_str(), nullptr);
    EXPECT_LT(elapsed_ms(start), 200);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(session_list, s);
    EXPECT_EQ(active_session, s);
    type_line("#session");
    EXPECT_EQ(count_lines("silent    " + address + " (connecting) (active)"), 1);
    for (int pass = 0; pass < 100000 && session_list != nullptr && elapsed_ms(start) < 3000; ++pass) main_loop_pass();
    long waited = elapsed_ms(start);
    for (int fd : fillers) close(fd);

    EXPECT_EQ(session_list, nullptr);
    EXPECT_EQ(active_session, nullptr);
    EXPECT_EQ(count_lines("#CONNECTION TIMED OUT."), 1);
    EXPECT_EQ(count_lines("#SESSION 'silent' DIED."), 0);
    EXPECT_GE(waited, 300);
    EXPECT_LT(waited, 2000);
}

}  // namespace

namespace {

// A name server that takes its time, as the lookup threads see it: each lookup waits
// slow_lookup_ms (or until released) and then finds 127.0.0.1.
std::atomic<int> slow_lookup_ms{0};
std::atomic<bool> slow_lookups_released{false};
std::atomic<int> slow_lookups_begun{0};
std::atomic<int> slow_lookups_ended{0};

std::vector<sock_address> slow_lookup(const char* /*host*/) {
    ++slow_lookups_begun;
    auto start = fault_clock::now();
    while (!slow_lookups_released && elapsed_ms(start) < slow_lookup_ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<sock_address> found = sock_lookup("127.0.0.1");
    ++slow_lookups_ended;
    return found;
}

struct slow_name_test : fault_test {
    void SetUp() override {
        fault_test::SetUp();
        slow_lookup_ms = 3000;
        slow_lookups_released = false;
        slow_lookups_begun = 0;
        slow_lookups_ended = 0;
        host_lookup_runner = slow_lookup;
    }
    void TearDown() override {
        // Every lookup this test began has ended before the next test begins.
        slow_lookups_released = true;
        auto start = fault_clock::now();
        while (slow_lookups_ended < slow_lookups_begun && elapsed_ms(start) < 2000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fault_test::TearDown();
    }
};

// While the name server keeps the lookup waiting, keys are answered, another session's
// text arrives and timers run; the one time-out covers the lookup and ends only the attempt.
TEST_F(slow_name_test, a_lookup_that_never_answers_holds_nothing_else) {
    session_record* other = connect("other");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(server.accept_client(), 0);
    other->snooped = 1;
    connect_timeout_ms_setting = 800;
    type_line("#after {0.2} {say the timer ran}");
    auto start = fault_clock::now();
    type_line("#session t {slow.test " + std::to_string(server.port) + "}");
    EXPECT_LT(elapsed_ms(start), connect_timeout_ms_setting / 2);
    session_record* t = active_session;
    ASSERT_NE(t, other);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->connecting, nullptr);
    type_line("#session");
    EXPECT_EQ(count_lines("t         slow.test " + std::to_string(server.port) + " (connecting) (active)"), 1);

    expect_nothing_held_until_the_time_out(t, other, start);
    EXPECT_EQ(server.accept_client(100), -1);   // nothing was tried after the time-out
}

// A name found late opens the session then, with what was typed for it meanwhile; a
// numeric address starts no lookup at all.
TEST_F(slow_name_test, a_name_found_late_opens_its_session_and_a_number_needs_no_lookup) {
    slow_lookup_ms = 200;
    auto start = fault_clock::now();
    session_record* s = open_session("late", ("late.test " + std::to_string(server.port)).c_str(), nullptr);
    EXPECT_LT(elapsed_ms(start), 150);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->connecting, nullptr);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{});   // the attempt is announced once it can begin
    write_to_mud("typed while looking", s);
    EXPECT_TRUE(finish_connecting(2000));
    EXPECT_GE(elapsed_ms(start), 190);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Trying to connect..", "#Connected"}));
    ASSERT_EQ(server.accept_client(), 0);
    EXPECT_TRUE(server.wait_for("typed while looking\n\r", 0));
    EXPECT_EQ(slow_lookups_begun, 1);

    for (const char* numeric : {"127.0.0.1", "::1", "[::1]"}) {
        reset_cells();
        reset_screen();
        start = fault_clock::now();
        open_session(numeric, (std::string(numeric) + " " + std::to_string(server.port)).c_str(), nullptr);
        EXPECT_LT(elapsed_ms(start), 150) << numeric;
        finish_connecting(2000);
    }
    EXPECT_EQ(slow_lookups_begun, 1);   // the numeric addresses were never looked up
}

// A session zapped, or the client ended, while its name is looked up: the lookup ends on
// its own later, touching nothing that was freed (the sanitizer build checks that).
TEST_F(slow_name_test, a_session_gone_while_its_name_is_looked_up_leaves_the_lookup_nothing_freed) {
    slow_lookup_ms = 300;
    std::string port = std::to_string(server.port);
    type_line("#session z {zapped.test " + port + "}");
    ASSERT_NE(active_session, nullptr);
    EXPECT_NE(active_session->connecting, nullptr);
    type_line("#zap");
    EXPECT_EQ(session_list, nullptr);
    type_line("#session e {ended.test " + port + "}");
    ASSERT_NE(session_list, nullptr);
    reset_client();   // what the client's end does to its sessions
    EXPECT_EQ(session_list, nullptr);
    auto start = fault_clock::now();
    while (slow_lookups_ended < 2 && elapsed_ms(start) < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(slow_lookups_ended, 2);
    // Neither lookup connects anything once it has found its address.
    EXPECT_EQ(server.accept_client(100), -1);
}

}  // namespace
