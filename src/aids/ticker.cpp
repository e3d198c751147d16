// The tick counter: one tick length and start time shared by all sessions, and a per-session
// switch (tick_enabled in the session record). It shows nothing; the tick commands do.
#include "aids/ticker.h"


ticker_state ticker;

int seconds_to_next_tick(std::time_t now) {
    if (ticker.tick_period <= 0) return 0;
    long long period = ticker.tick_period;
    long long elapsed = static_cast<long long>(now) - static_cast<long long>(ticker.tick_start);
    // Floor remainder, so a clock that stepped back before tick_start still gives 1..period.
    long long into = elapsed % period;
    if (into < 0) into += period;
    return static_cast<int>(period - into);
}

void ticker_restart() { ticker.tick_start = std::time(nullptr); }

void ticker_set_period(int seconds) {
    ticker.tick_period = seconds;
    ticker_restart();
}

void reset_ticker() {
    ticker = ticker_state{};
    ticker.tick_start = std::time(nullptr);
}
