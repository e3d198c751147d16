// Timers and hooks in a real terminal against a loopback game: when a delayed command
// reaches the game, how often a timer sends and that it stops, a login sent on connecting
// (plain and over TLS), a prompt hook, and a command file carrying all of them to a fresh client.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"
#include "support/tls_peer.h"

namespace {

using steady = std::chrono::steady_clock;

// duration_cast drops the fraction, so 299.9 ms counts as 299 and fails a lower bound of 300,
// while 350.9 ms counts as 350 and still meets an upper bound of 350.
long long ms_since(steady::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - t).count();
}

// The search resumes one character after the start of each match, so overlapping matches count
// too: "aa" is found twice in "aaa". The tick line searched for below cannot overlap itself, so
// its count is exact.
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

struct timers_e2e : ::testing::Test {
    test_server game;
    tmux_session t;
    // Returns void because the ASSERT macros leave a function with a plain return. Tests that
    // define hooks start the terminal themselves instead, since a connect hook has to exist before
    // the session opens.
    void connect() {
        ASSERT_NE(game.port, 0);
        ASSERT_TRUE(t.start());
        t.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
        ASSERT_GE(game.accept_client(), 0);
        ASSERT_TRUE(t.wait_for("#Connected")) << t.dump();
    }
    void end() {
        t.type_line("#end");
        EXPECT_EQ(t.wait_exit(), 0);
    }
};

TEST_F(timers_e2e, after_reaches_the_game_after_its_delay_and_not_before) {
    connect();
    t.send_text("#after {0.3} {say hi}");
    // The clock is read on both sides of the Enter key. The lower bound counts from before it and
    // the upper bound from after it, so time spent in send_key cannot fail either one.
    steady::time_point before = steady::now();
    t.send_key("Enter");
    steady::time_point typed = steady::now();
    ASSERT_TRUE(game.wait_for("say hi\n\r"));
    long long after_before = ms_since(before), after_typed = ms_since(typed);
    EXPECT_GE(after_before, 300) << "sent too early";
    EXPECT_LE(after_typed, 350) << "sent too late";
    end();
}

TEST_F(timers_e2e, a_timer_due_in_a_flood_of_game_text_runs_on_time) {
    connect();
    t.send_text("#after {0.4} {say hi}");
    steady::time_point before = steady::now();
    t.send_key("Enter");
    steady::time_point typed = steady::now();
    // The game pours out lines for a second and a half while the timer waits.
    std::atomic<bool> stop{false};
    // Atomic because the flood thread adds to it while the test thread reads it.
    std::atomic<std::size_t> poured{0};
    std::thread flood([&] {
        std::string block;
        for (int i = 0; i < 100; ++i) block += "The orc hits you very hard, line " + std::to_string(i) + ".\r\n";
        while (!stop && ms_since(typed) < 1500 && game.send(block)) poured += block.size();
    });
    // The result is kept and asserted only after the join: an ASSERT returning here would destroy
    // a thread that is still joinable, which ends the whole test program.
    bool arrived = game.wait_for("say hi\n\r");
    std::size_t poured_by_then = poured;
    long long after_before = ms_since(before), after_typed = ms_since(typed);
    stop = true;
    flood.join();
    ASSERT_TRUE(arrived);
    // A block is 3790 bytes, so at least 27 blocks must have gone out by the time the wait ended.
    EXPECT_GT(poured_by_then, 100000u) << "no flood while the timer waited";
    EXPECT_GE(after_before, 400) << "sent too early";
    EXPECT_LE(after_typed, 450) << "sent too late";
    end();
}

TEST_F(timers_e2e, a_timer_sends_five_a_second_and_none_after_untimer) {
    connect();
    t.type_line("#timer {t} {0.2} {say tick}");
    ASSERT_TRUE(t.wait_for("#Ok. Timer {t} runs {say tick} every 0.2 seconds.")) << t.dump();
    steady::time_point defined = steady::now();
    // Sleeps only for what is left of 1100 ms since the confirmation was seen. Ticks 200 ms apart
    // give about five in that time, and the bounds below allow one either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100) - (steady::now() - defined));
    std::size_t ticks = count_of(game.read_from(0, 50), "say tick\n\r");
    EXPECT_GE(ticks, 4u);
    EXPECT_LE(ticks, 6u);
    t.type_line("#untimer t");
    ASSERT_TRUE(t.wait_for("#Ok. {t} is no longer a timer.")) << t.dump();
    // Counted again after the confirmation, so ticks sent while the command was being typed belong
    // to the baseline. The next 500 ms would hold at least two more if the timer still ran.
    std::size_t at_untimer = count_of(game.read_from(0, 50), "say tick\n\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(count_of(game.read_from(0, 50), "say tick\n\r"), at_untimer);
    end();
}

TEST_F(timers_e2e, a_connect_hook_logs_in_and_a_prompt_hook_sees_the_prompt) {
    ASSERT_TRUE(t.start());
    t.type_line("#hook {connect} {say login}");
    t.type_line("#hook {prompt} {#showme got %0}");
    ASSERT_TRUE(t.wait_for("#Ok. {#showme got %0} now runs on {prompt}.")) << t.dump();
    t.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_GE(game.accept_client(), 0);
    EXPECT_TRUE(game.wait_for("say login\n\r"));
    // The prompt has no line end; the telnet bytes IAC GA after it mark where it stops.
    ASSERT_TRUE(game.send("Welcome\r\nHP 10> \xff\xf9"));
    EXPECT_TRUE(t.wait_for("got HP 10>")) << t.dump();
    end();
}

TEST_F(timers_e2e, a_connect_hook_logs_in_over_tls) {
    test_certificates certs;
    ASSERT_TRUE(certs.ready()) << "openssl could not make the test certificates";
    tls_terminator front(certs, "good", game.port);
    ASSERT_GT(front.port, 0) << "socat did not start";
    ASSERT_TRUE(t.start());
    t.type_line("#hook {connect} {say login}");
    // The session goes to the port of the TLS front, yet the connection is accepted on the plain
    // game server behind it, which therefore reads the login as clear text.
    t.type_line("#session game {127.0.0.1 " + std::to_string(front.port) + " tls-noverify}");
    ASSERT_GE(game.accept_client(10000), 0);
    EXPECT_TRUE(game.wait_for("say login\n\r"));
    EXPECT_TRUE(t.wait_for("#Connected", 10000)) << t.dump();
    end();
}

TEST_F(timers_e2e, write_then_read_in_a_fresh_client_restores_timers_hooks_and_bindings) {
    ASSERT_TRUE(t.start());
    t.type_line("#timer {t} {0.2} {#showme tick}");
    t.type_line("#untimer t");
    // At 600 seconds this timer does not come due during the test, so it is checked through the
    // timer list.
    t.type_line("#timer {slow} {600} {save}");
    t.type_line("#hook {connect} {say login}");
    t.type_line("#bind {F1} {say bound}");
    t.type_line("#write {all.cmd}");
    ASSERT_TRUE(t.wait_for("#COMMANDO-FILE WRITTEN.")) << t.dump();
    std::string file = t.read_file("all.cmd");
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);

    tmux_session fresh;
    fresh.write_file("all.cmd", file);
    ASSERT_TRUE(fresh.start());
    fresh.type_line("#read {all.cmd}");
    fresh.type_line("#timer");
    // The text stops before the remaining time, which depends on when the list is printed.
    ASSERT_TRUE(fresh.wait_for("{slow} every 600, next in ")) << fresh.dump();
    fresh.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_GE(game.accept_client(), 0);
    EXPECT_TRUE(game.wait_for("say login\n\r"));
    fresh.send_key("F1");
    EXPECT_TRUE(game.wait_for("say bound\n\r"));
    fresh.type_line("#end");
    EXPECT_EQ(fresh.wait_exit(), 0);
}

}  // namespace
