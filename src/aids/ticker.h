#pragma once
// The tick counter: a tick length and the moment ticks are counted from.
#include <ctime>
struct session_record;

struct ticker_state {
    int tick_period = 75;       // seconds per tick
    std::time_t tick_start = 0; // set to the current time at start-up
};
extern ticker_state ticker;

// Whole seconds from now until the next tick counted from tick_start every tick_period
// seconds; a tick that falls on now counts as just past (a full period remains). A period
// of 0 or less has a tick every moment: 0.
int seconds_to_next_tick(std::time_t now);

// #tick: the seconds to the next tick, when the session's counter is on.
session_record* cmd_tick(const char* arg, session_record* session);
// #tickoff and #tickon: the session's counter off or on.
session_record* cmd_tickoff(const char* arg, session_record* session);
session_record* cmd_tickon(const char* arg, session_record* session);
// #tickset: ticks are counted from now.
session_record* cmd_tickset(const char* arg, session_record* session);
// #ticksize: a new tick length from the argument's leading digits, counted from now.
session_record* cmd_ticksize(const char* arg, session_record* session);
// Tick length back to 75, start to now.
void reset_ticker();
