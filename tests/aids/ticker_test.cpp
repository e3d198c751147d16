/*
 * Checks the ticker through its command handlers and the function that works out the seconds left.
 * The length and the start of the count lie in one shared ticker object, while the on/off switch
 * belongs to a session. The tests set the start by hand, call a handler, then compare the state
 * and the lines shown.
 */
#include "aids/ticker.h"
#include "commands/ticker.h"

#include <climits>
#include <ctime>
#include <string>

#include "aids_fixture.h"
#include "command/dispatch.h"
#include "console/cells.h"
#include "console/screen.h"

using ticker_test = aids_test;

TEST_F(ticker_test, ticksize_arguments) {
    const struct {
        const char* arg;
        const char* message;
        // The length after the call. In the refused rows 75 is what reset_client left. In the
        // accepted ones reading stops at the first character that is no digit, so 60abc gives 60,
        // and a number too large ends at INT_MAX.
        int period;
    } cases[] = {
        {"", "#SET THE TICK-SIZE TO WHAT?", 75},
        {"60", "#OK NEW TICKSIZE SET", 60},
        {"60abc", "#OK NEW TICKSIZE SET", 60},
        {"0", "#OK NEW TICKSIZE SET", 0},
        {"99999999999999999999", "#OK NEW TICKSIZE SET", INT_MAX},
        {"-5", "#SPECIFY A NUMBER!!!!TRYING TO CRASH ME EH?", 75},
        {"{60}", "#SPECIFY A NUMBER!!!!TRYING TO CRASH ME EH?", 75},
        {"x", "#SPECIFY A NUMBER!!!!TRYING TO CRASH ME EH?", 75},
    };
    for (const auto& c : cases) {
        reset_client();
        // Far in the past, so a restart to the present cannot be mistaken for a start left alone.
        ticker.tick_start = 1000;
        std::time_t before = std::time(nullptr);
        cmd_ticksize(c.arg, nullptr);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{c.message}) << c.arg;
        EXPECT_EQ(ticker.tick_period, c.period) << c.arg;
        // Only an accepted size restarts the count.
        if (c.message[1] == 'O')
            EXPECT_GE(ticker.tick_start, before) << c.arg;
        else
            EXPECT_EQ(ticker.tick_start, 1000) << c.arg;
    }
}

TEST_F(ticker_test, commands_without_a_session) {
    for (command_handler handler : {cmd_tick, cmd_tickon, cmd_tickoff, cmd_tickset}) {
        reset_client();
        ticker.tick_start = 1000;
        handler("", nullptr);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{"#NO SESSION ACTIVE => NO TICKER!"});
        EXPECT_EQ(ticker.tick_start, 1000);
    }
}

TEST_F(ticker_test, switch_is_per_session) {
    session_record* other = add_session("other");
    session_record* s = add_session("main");
    cmd_tick("", s);
    cmd_tickon("", s);
    EXPECT_EQ(s->tick_enabled, 1);
    EXPECT_EQ(other->tick_enabled, 0);
    cmd_tickoff("", s);
    EXPECT_EQ(s->tick_enabled, 0);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"MY TICKER IS OFF! DUNNO SECONDS TO TICK",
                                                       "#TICKER IS NOW ON.", "#TICKER IS NOW OFF."}));
}

// The result is the length minus the offset's non-negative remainder: 160 over a length of 75
// leaves 10, so 65 remain, and -80 leaves 70, so 5 remain. On the tick itself the full 75 comes
// back, not 0.
TEST_F(ticker_test, seconds_to_next_tick) {
    const struct {
        int period;
        long offset;  // now - tick_start
        int seconds;
    } cases[] = {
        {75, 0, 75}, {75, 1, 74}, {75, 74, 1}, {75, 75, 75}, {75, 160, 65},
        {75, -1, 1}, {75, -80, 5}, {1, 5, 1}, {0, 0, 0}, {0, 12345, 0},
    };
    for (const auto& c : cases) {
        ticker.tick_period = c.period;
        ticker.tick_start = 1000000;
        EXPECT_EQ(seconds_to_next_tick(ticker.tick_start + c.offset), c.seconds) << c.period << ' ' << c.offset;
    }
}

TEST_F(ticker_test, tick_reports_the_remaining_seconds) {
    session_record* s = add_session("a");
    cmd_tickon("", s);
    // Retry if the clock moves on between setting the start and asking.
    for (int attempt = 0; attempt < 5; ++attempt) {
        reset_screen();
        reset_cells();
        std::time_t now = std::time(nullptr);
        ticker.tick_start = now - 15;
        cmd_tick("", s);
        // If the second turned during the call, the answer may be 59 instead of 60, so this
        // attempt proves nothing.
        if (std::time(nullptr) != now) continue;
        EXPECT_EQ(shown_lines(), std::vector<std::string>{"THERE'S NOW 60 SECONDS TO NEXT TICK."});
        break;
    }
    // A tick length of 0 is accepted; asking then must not divide by it.
    reset_screen();
    reset_cells();
    cmd_ticksize("0", s);
    cmd_tick("", s);
    // cmd_ticksize has shown a line of its own first, hence only the last one is compared.
    EXPECT_EQ(last_line(), "THERE'S NOW 0 SECONDS TO NEXT TICK.");
}

TEST_F(ticker_test, tickset_restarts_silently) {
    session_record* s = add_session("a");
    ticker.tick_start = 1000;
    std::time_t before = std::time(nullptr);
    cmd_tickset("", s);
    EXPECT_GE(ticker.tick_start, before);
    EXPECT_TRUE(shown_lines().empty());
    EXPECT_EQ(ticker.tick_period, 75);
}
