#include "timers/timers.h"

#include "base/text.h"
#include "session/interpreter.h"
#include "session/session.h"

timer_queue client_timers;

// The client's repeating timers stand for the sessions' while one is open: each session
// runs its own copy, so the client's one rests (kept in its rhythm, run for nobody) until
// the last session has ended. The client's one-shot timers are never copied and still run.
static bool resting(const timer_entry& e) { return e.owner == 0 && e.repeating() && session_list != nullptr; }

int timers_wait_ms() {
    bool any = false;
    timer_clock::time_point due;
    for (const timer_entry& e : client_timers.entries) {
        if (resting(e) || (any && e.due >= due)) continue;
        due = e.due;
        any = true;
    }
    if (!any) return -1;
    auto left = due - timer_clock::now();
    if (left <= timer_clock::duration::zero()) return 0;
    // Rounded up: a wake a little early would find nothing due and sleep again for 0 ms.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > 86400 * 1000 ? 86400 * 1000 : static_cast<int>(ms);
}

static session_record* owner_session(std::uint64_t owner, bool* alive) {
    *alive = true;
    if (owner == 0) return nullptr;
    for (session_record* s = session_list; s != nullptr; s = s->next)
        if (s->serial == owner) return s;
    *alive = false;
    return nullptr;
}

void run_due_timers() {
    // One reading of the clock for the whole round: what the commands add or re-time falls
    // after it, so the round ends.
    const timer_clock::time_point now = timer_clock::now();
    timer_entry due;
    while (timer_take_due(client_timers, now, &due)) {
        if (resting(due)) continue;   // taken only to keep its rhythm
        bool alive = false;
        session_record* session = owner_session(due.owner, &alive);
        if (!alive) {
            timer_remove_owner(client_timers, due.owner);
            continue;
        }
        run_commands(due.commands.c_str(), session);
    }
}

void timers_copy_common(const session_record* session) {
    const std::uint64_t owner = session_serial(session);
    if (owner == 0) return;
    const auto now = timer_clock::now();
    // Copied from a snapshot: adding to the queue moves its entries.
    const std::vector<timer_entry> common = client_timers.entries;
    for (const timer_entry& e : common)
        if (e.owner == 0 && e.repeating()) timer_set_repeating(client_timers, owner, e.name, e.period, e.commands, now);
}

void timers_end_session(std::uint64_t serial) {
    if (serial != 0) timer_remove_owner(client_timers, serial);
}

std::string timer_seconds_text(std::chrono::milliseconds ms) {
    long long n = ms.count();
    std::string text = std::to_string(n / 1000);
    long long rest = n % 1000;
    if (rest == 0) return text;
    char decimals[8];
    format_text(decimals, sizeof decimals, ".%03lld", rest);
    std::string tail = decimals;
    while (tail.back() == '0') tail.pop_back();
    return text + tail;
}

void reset_timers() { client_timers = timer_queue{}; }
