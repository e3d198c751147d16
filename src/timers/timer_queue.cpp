// The timer queue: a short vector searched in full, since a player keeps a handful of
// timers and the main loop asks for the soonest once a pass.
#include "timers/timer_queue.h"

#include <algorithm>

#include "lists/list.h"

// Stores one-shot and repeating timers in one vector and tells them apart only by whether the name
// is empty. Each add stamps an entry with a fresh id and a due time counted from the caller's now.
// Taking hands out one due entry per call, so a caller repeats it with the same now until it
// returns false.
std::uint64_t timer_add_once(timer_queue& queue, std::uint64_t owner, std::chrono::milliseconds delay,
                             const std::string& commands, timer_clock::time_point now) {
    timer_entry entry;
    entry.id = ++queue.last_id;
    entry.owner = owner;
    entry.period = delay;
    entry.commands = commands;
    entry.due = now + delay;
    queue.entries.push_back(std::move(entry));
    return queue.last_id;
}

static timer_entry* find_named(timer_queue& queue, std::uint64_t owner, const std::string& name) {
    for (timer_entry& e : queue.entries)
        if (e.owner == owner && e.repeating() && e.name == name) return &e;
    return nullptr;
}

std::uint64_t timer_set_repeating(timer_queue& queue, std::uint64_t owner, const std::string& name,
                                  std::chrono::milliseconds period, const std::string& commands,
                                  timer_clock::time_point now) {
    timer_entry fresh;
    fresh.id = ++queue.last_id;
    fresh.owner = owner;
    fresh.name = name;
    fresh.period = period;
    fresh.commands = commands;
    fresh.due = now + period;
    // Assigning over the old entry keeps its index, but the id and due time are new. An empty name
    // never finds an old entry, so it is appended as a one-shot.
    if (timer_entry* old = find_named(queue, owner, name)) *old = std::move(fresh);
    else queue.entries.push_back(std::move(fresh));
    return queue.last_id;
}

int timer_remove_matching(timer_queue& queue, std::uint64_t owner, const char* pattern) {
    auto gone = std::remove_if(queue.entries.begin(), queue.entries.end(), [&](const timer_entry& e) {
        return e.owner == owner && e.repeating() && wildcard_match(e.name.c_str(), pattern);
    });
    // Counted before the erase, which invalidates gone.
    int count = static_cast<int>(queue.entries.end() - gone);
    queue.entries.erase(gone, queue.entries.end());
    return count;
}

void timer_remove_owner(timer_queue& queue, std::uint64_t owner) {
    std::erase_if(queue.entries, [owner](const timer_entry& e) { return e.owner == owner; });
}

const timer_entry* timer_find(const timer_queue& queue, std::uint64_t owner, const std::string& name) {
    // The cast only shares the search, which changes nothing. The pointer leads into the vector,
    // so adding or removing timers can invalidate it.
    return find_named(const_cast<timer_queue&>(queue), owner, name);
}

static timer_entry* soonest(timer_queue& queue) {
    timer_entry* best = nullptr;
    // The strict < lets the entry nearer the front win a tie.
    for (timer_entry& e : queue.entries)
        if (best == nullptr || e.due < best->due) best = &e;
    return best;
}

bool timer_next_due(const timer_queue& queue, timer_clock::time_point* due) {
    const timer_entry* best = soonest(const_cast<timer_queue&>(queue));
    if (best == nullptr) return false;
    *due = best->due;
    return true;
}

bool timer_take_due(timer_queue& queue, timer_clock::time_point now, timer_entry* taken) {
    timer_entry* best = soonest(queue);
    if (best == nullptr || best->due > now) return false;
    *taken = *best;
    // The copy is already made, so taken keeps the due time that was reached.
    if (!best->repeating()) {
        queue.entries.erase(queue.entries.begin() + (best - queue.entries.data()));
        return true;
    }
    // The next due time keeps the timer's rhythm: the first whole period after now.
    auto period = best->period > std::chrono::milliseconds(0) ? best->period : std::chrono::milliseconds(1);
    auto late = now - best->due;
    // With a period of 100 ms, due at 1000 and now 1250, late is 250 and 250 / 100 + 1 = 3 periods
    // give 1300. Taken exactly on time, it moves one period. The 1 ms floor keeps the divisor
    // above zero.
    best->due += period * (late / period + 1);
    return true;
}
