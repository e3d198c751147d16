#pragma once
// The tick counter: a tick length and the moment ticks are counted from.
#include <ctime>
struct session_record;

struct ticker_state {
    int tick_period = 75;       // seconds per tick
    std::time_t tick_start = 0; // set to the current time at start-up
};
extern ticker_state ticker;

session_record* cmd_tick(const char* arg, session_record* session);
session_record* cmd_tickoff(const char* arg, session_record* session);
session_record* cmd_tickon(const char* arg, session_record* session);
session_record* cmd_tickset(const char* arg, session_record* session);
session_record* cmd_ticksize(const char* arg, session_record* session);
// Tick length back to 75, start to now.
void reset_ticker();
