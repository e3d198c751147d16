#pragma once
// The tick counter: a tick length and the moment ticks are counted from.
#include <ctime>

struct ticker_state {
    int tick_period = 75;       // seconds per tick
    std::time_t tick_start = 0; // set to the current time at start-up
};
extern ticker_state ticker;

// Whole seconds from now until the next tick counted from tick_start every tick_period
// seconds; a tick that falls on now counts as just past (a full period remains). A period
// of 0 or less has a tick every moment: 0.
int seconds_to_next_tick(std::time_t now);

// Ticks are counted from now.
void ticker_restart();
// A new tick length, counted from now.
void ticker_set_period(int seconds);
// Tick length back to 75, start to now.
void reset_ticker();
