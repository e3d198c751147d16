#pragma once
// A queue of timers on a clock its caller reads: one-shot timers leave it when they run,
// repeating ones (named, one per name and owner) are due again a period later. Nothing
// here runs a command or reads the clock, so a test can drive it with times of its own.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using timer_clock = std::chrono::steady_clock;

struct timer_entry {
    std::uint64_t id = 0;          // unique in its queue, never reused
    std::uint64_t owner = 0;       // the session's serial, 0 for the client
    std::string name;              // empty for a one-shot timer
    std::chrono::milliseconds period{0};  // a repeating timer's period, a one-shot's delay
    std::string commands;
    timer_clock::time_point due;
    bool repeating() const { return !name.empty(); }
};

struct timer_queue {
    std::vector<timer_entry> entries;   // in the order made (listings show them so)
    std::uint64_t last_id = 0;
};

// A one-shot timer due delay after now; returns its id.
std::uint64_t timer_add_once(timer_queue& queue, std::uint64_t owner, std::chrono::milliseconds delay,
                             const std::string& commands, timer_clock::time_point now);
// A repeating timer first due period after now, replacing the owner's timer of that name
// (the new one takes the old one's place in the listing); returns its id.
std::uint64_t timer_set_repeating(timer_queue& queue, std::uint64_t owner, const std::string& name,
                                  std::chrono::milliseconds period, const std::string& commands,
                                  timer_clock::time_point now);
// Deletes the owner's repeating timers whose name matches the * pattern; how many went.
int timer_remove_matching(timer_queue& queue, std::uint64_t owner, const char* pattern);
// Deletes every timer of the owner.
void timer_remove_owner(timer_queue& queue, std::uint64_t owner);
// The owner's repeating timer of that name, or null.
const timer_entry* timer_find(const timer_queue& queue, std::uint64_t owner, const std::string& name);
// True with the soonest due time in *due when the queue holds a timer.
bool timer_next_due(const timer_queue& queue, timer_clock::time_point* due);
// Takes the timer due soonest, if it is due at now, into *taken: a one-shot one leaves the
// queue, a repeating one is due again at the first time of its period after now (a clock
// that jumped past several periods runs it once). False when none is due.
bool timer_take_due(timer_queue& queue, timer_clock::time_point now, timer_entry* taken);
