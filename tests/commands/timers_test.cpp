// #after, #timer, #untimer and #promptwait: their arguments, their messages, and timers
// running from the client's queue on the real clock (delays of a few milliseconds).
#include "commands/replies.h"
#include "commands/timers.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "command/parser.h"
#include "console/cells.h"
#include "console/screen.h"
#include "net/connection.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/test_server.h"
#include "timers/timers.h"

namespace {

using std::chrono::milliseconds;
// Timers are kept in client_timers and run when run_due_timers is called, so a test decides when
// that happens, while the delays pass on the real clock.
struct timers_test : client_test {
    // Clears the shown lines and keeps the timers, which reset_client would drop too.
    static void clear_output() {
        reset_cells();
        reset_screen();
    }
    // Waits until every timer made so far is due, then runs the due ones.
    static void run_when_due(int ms) {
        // sleep_for may sleep longer than asked but not shorter, so a timer with a delay below ms
        // is due afterwards even on a busy machine.
        std::this_thread::sleep_for(milliseconds(ms));
        run_due_timers();
    }
};

TEST(timer_seconds, decimal_seconds_in_range) {
    // Accepted are digits with at most one point, from 0.01 to 86400. Digits past the millisecond
    // are cut, not rounded: 1.2345 gives 1234. One side of the point may be empty, as in ".5" and
    // "2.", but not both. A sign, a blank, a comma, an exponent or a unit is refused, and 0.009
    // and 86400.001 fall just outside the limits.
    const struct {
        const char* text;
        long long ms;   // -1: refused
    } cases[] = {
        {"0.3", 300},       {"1", 1000},       {"86400", 86400000}, {"0.01", 10},    {".5", 500},
        {"2.", 2000},       {"1.2345", 1234},  {"0.009", -1},       {"0", -1},       {"86400.001", -1},
        {"99999999999999999999", -1},          {"", -1},            {"-1", -1},      {"1,5", -1},
        {"1.5s", -1},       {"abc", -1},       {".", -1},           {" 1", -1},      {"1e3", -1},
    };
    for (const auto& c : cases) {
        // No text parses to -7, so a call that reports success without storing a value fails the
        // comparison below.
        milliseconds ms{-7};
        bool ok = parse_timer_seconds(c.text, &ms);
        EXPECT_EQ(ok, c.ms >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(ms.count(), c.ms) << c.text;
        }
    }
    // The way back from milliseconds drops zeros at the end and a point with nothing after it:
    // 1250 becomes 1.25 and 60000 becomes 60.
    const struct {
        long long ms;
        const char* text;
    } shown[] = {{200, "0.2"}, {1250, "1.25"}, {60000, "60"}, {10, "0.01"}, {1001, "1.001"}};
    for (const auto& s : shown) EXPECT_EQ(timer_seconds_text(milliseconds(s.ms)), s.text);
}

TEST(timer_braces, balanced_only_when_every_brace_is_closed) {
    // An escaped brace does not count, so "a\{" is balanced although nothing closes it.
    for (const char* text : {"", "{a} {b}", "{a {b}}", "a\\{", "\\}"}) EXPECT_TRUE(braces_balanced(text)) << text;
    // Equal numbers of both braces are not enough: "}{" closes before anything is open.
    for (const char* text : {"{a", "a}", "}{", "{a}}", "{{a}"}) EXPECT_FALSE(braces_balanced(text)) << text;
}

TEST_F(timers_test, bad_input_says_why_and_changes_nothing) {
    // Braces are judged before the arguments: "#untimer {t}}" is told of its braces and not that t
    // is undefined. The numbers for #promptwait sit just outside its limits, carry a unit, or are
    // too large for 32 bits.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"#after {x} {say hi}", "#THE SECONDS MUST BE A NUMBER FROM 0.01 TO 86400."},
        {"#after {0} {say hi}", "#THE SECONDS MUST BE A NUMBER FROM 0.01 TO 86400."},
        {"#after {86401} {say hi}", "#THE SECONDS MUST BE A NUMBER FROM 0.01 TO 86400."},
        {"#after {1}", "#AFTER THE SECONDS, WHAT SHOULD RUN?"},
        {"#after {1 {say hi}", "#THE BRACES DON'T MATCH - NOTHING CHANGED."},
        {"#timer {t} {-1} {say hi}", "#THE SECONDS MUST BE A NUMBER FROM 0.01 TO 86400."},
        {"#timer {t} {2}", "#A TIMER NEEDS A NAME, THE SECONDS AND THE COMMANDS."},
        {"#timer {t {2} {say hi}", "#THE BRACES DON'T MATCH - NOTHING CHANGED."},
        {"#untimer", "#DELETE WHICH TIMER? (* DELETES ALL)"},
        {"#untimer {nothing}", "#THAT TIMER IS NOT DEFINED."},
        {"#untimer {t}}", "#THE BRACES DON'T MATCH - NOTHING CHANGED."},
        {"#promptwait {2001}", "#THE PROMPT WAIT IS A NUMBER OF MS FROM 0 TO 2000."},
        {"#promptwait {-1}", "#THE PROMPT WAIT IS A NUMBER OF MS FROM 0 TO 2000."},
        {"#promptwait {10ms}", "#THE PROMPT WAIT IS A NUMBER OF MS FROM 0 TO 2000."},
        {"#promptwait {99999999999}", "#THE PROMPT WAIT IS A NUMBER OF MS FROM 0 TO 2000."},
    };
    for (const auto& c : cases) {
        reset_client();
        // A timer that is already there lets each case show that a refused line neither adds,
        // removes nor alters one.
        type_line("#timer {keep} {5} {say kept}");
        clear_output();
        type_line(c.line);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{c.message}) << c.line;
        // Stops the test on a wrong count, as the next check reads entry 0.
        ASSERT_EQ(client_timers.entries.size(), 1u) << c.line;
        EXPECT_EQ(client_timers.entries[0].commands, "say kept") << c.line;
        EXPECT_EQ(prompt_wait_ms_setting, prompt_wait_ms) << c.line;
    }
}

TEST_F(timers_test, definitions_confirm_and_list) {
    type_line("#after {2.5} {say hi}");
    type_line("#timer {t} {0.2} {say tick}");
    type_line("#timer {t} {0.5} {say tock}");   // replaces the first
    type_line("#timer {u} {60} {say u}");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Ok. {say hi} runs in 2.5 seconds.",
                                                       "#Ok. Timer {t} runs {say tick} every 0.2 seconds.",
                                                       "#Ok. Timer {t} runs {say tock} every 0.5 seconds.",
                                                       "#Ok. Timer {u} runs {say u} every 60 seconds."}));
    clear_output();
    type_line("#after");
    type_line("#timer");
    type_line("#timer {u}");
    std::vector<std::string> lines = shown_lines();
    // Six lines: a heading and one entry for #after, a heading and two entries for #timer, and for
    // "#timer {u}" the entry alone. t has one entry because its second definition replaced the
    // first.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "#THESE COMMANDS ARE WAITING TO RUN:");
    // The time left shrinks between definition and listing, so 2.49 is accepted beside 2.5. The
    // entries below are matched by their beginning and end for the same reason.
    EXPECT_TRUE(lines[1] == "in 2.5: {say hi}" || lines[1] == "in 2.49: {say hi}") << lines[1];
    EXPECT_EQ(lines[2], "#THESE TIMERS HAVE BEEN DEFINED:");
    EXPECT_TRUE(lines[3].starts_with("{t} every 0.5, next in 0.")) << lines[3];
    EXPECT_TRUE(lines[3].ends_with(": {say tock}")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("{u} every 60, next in 59.") || lines[4].starts_with("{u} every 60, next in 60:"))
        << lines[4];
    EXPECT_EQ(lines[4], lines[5]);
    clear_output();
    type_line("#untimer {*}");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Ok. {t} is no longer a timer.", "#Ok. {u} is no longer a timer."}));
    // Three timers were waiting, t, u and the one from #after. The star removes the two that have
    // names.
    EXPECT_EQ(client_timers.entries.size(), 1u);   // #after's timer is no named timer
}

TEST_F(timers_test, due_commands_run_as_a_typed_line_once) {
    // The alias shows that the delayed text goes through the same steps as typed input: $who
    // becomes world, greet passes it on as %0, and the semicolon separates a second command.
    type_line("#alias {greet} {#showme hello %0}");
    type_line("#variable {who} {world}");
    // A delay a loaded machine cannot pass between the definition and the first look.
    type_line("#after {0.3} {greet $who;#showme second}");
    clear_output();
    run_due_timers();
    EXPECT_TRUE(shown_lines().empty());   // not before its time
    // 320 ms is past the 300 of the delay, however much of it had gone by already.
    run_when_due(320);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"hello world", "second"}));
    run_when_due(15);
    EXPECT_EQ(shown_lines().size(), 2u);   // a one-shot timer runs once
    EXPECT_TRUE(client_timers.entries.empty());
    // -1 means there is no timer to wait for.
    EXPECT_EQ(timers_wait_ms(), -1);
}

TEST_F(timers_test, a_timer_may_delete_itself_and_make_others) {
    // The timer is removed while its own commands are running, and the rest of the line must still
    // run. The first pass shows tick, removes t and makes the #after; a later pass shows after.
    type_line("#timer {t} {0.01} {#showme tick;#untimer t;#after {0.01} {#showme after}}");
    clear_output();
    run_when_due(15);
    run_when_due(15);
    // By the third pass a timer that had survived would have shown tick again.
    run_when_due(15);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"tick", "#Ok. {t} is no longer a timer.",
                                                       "#Ok. {#showme after} runs in 0.01 seconds.", "after"}));
    EXPECT_TRUE(client_timers.entries.empty());
}

// A timer made with no session: a session opened later runs its own copy, and the client's
// waits, neither running nor waking the loop, until no session is left; #after's, never
// copied, still runs for the client.
TEST_F(timers_test, the_client_timer_rests_while_a_session_runs_its_copy) {
    test_server game;
    // Defined before the session opens, so that the session gets a copy of it. From then on there
    // are two timers called t.
    type_line("#timer {t} {0.01} {#showme tick}");
    type_line("#after {0.01} {#showme once}");
    type_line("#session a {127.0.0.1 " + std::to_string(game.port) + "}");
    ASSERT_EQ(game.accept_client(), 0);
    clear_output();
    run_when_due(15);
    std::vector<std::string> lines = shown_lines();
    // Both timers called t have passed their time, so a count of 2 would mean that the client's
    // ran too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "tick"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "once"), 1);
    // With the session active this removes the session's copy. The client's t still exists, but
    // resting it must not give the loop a time to wake at, hence -1.
    type_line("#untimer t");
    EXPECT_EQ(timers_wait_ms(), -1);
    clear_output();
    run_when_due(15);
    EXPECT_TRUE(shown_lines().empty());
    // Once the last session is gone the client's own t takes up again, which proves that #untimer
    // did not touch it.
    type_line("#zap");
    clear_output();
    run_when_due(15);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"tick"});
}

TEST_F(timers_test, the_wait_is_the_time_to_the_soonest_timer) {
    EXPECT_EQ(timers_wait_ms(), -1);
    type_line("#timer {t} {60} {say t}");
    type_line("#after {0.5} {say a}");
    int wait = timers_wait_ms();
    // The 0.5 s timer decides, though it was made after the one of 60 s. The bounds allow 100 ms
    // to pass between making it and asking.
    EXPECT_GT(wait, 400);
    EXPECT_LE(wait, 500);
}

TEST_F(timers_test, prompt_wait_is_shown_and_set) {
    type_line("#promptwait");
    // 0 and 2000 are the two ends of the range and are both accepted, while the first plain
    // #promptwait shows the default of 100.
    type_line("#promptwait {0}");
    type_line("#promptwait");
    type_line("#promptwait {2000}");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#THE PROMPT WAIT IS 100 MS.", "#OK. THE PROMPT WAIT IS NOW 0 MS.",
                                                       "#THE PROMPT WAIT IS 0 MS.",
                                                       "#OK. THE PROMPT WAIT IS NOW 2000 MS."}));
    EXPECT_EQ(prompt_wait_ms_setting, 2000);   // with no session: the client's default
}

}  // namespace
