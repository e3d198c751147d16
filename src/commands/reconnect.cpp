/*
 * Remembers sessions that have ended, with their address and definition lists, and opens them
 * again by command or by timer. remember_ended_session moves the lists out of a session; reopen
 * moves them into its successor. If that one is still connecting, the entry stays until
 * reconnect_outcome drops it on success or takes the lists back on failure. Automatic tries are
 * driven from outside: autoreconnect_wait_ms tells how long to sleep, and run_due_autoreconnects
 * makes the tries that are due. All entries sit in one state object, and as connecting can change
 * it, entries are looked up again by name afterwards.
 */
#include "commands/reconnect.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "command/arguments.h"
#include "command/scan.h"
#include "command/sessions.h"
#include "commands/replies.h"
#include "console/screen.h"
#include "base/text.h"
#include "lists/list.h"
#include "session/session.h"
#include "triggers/messages.h"

namespace {

using reconnect_clock = std::chrono::steady_clock;

// The six definition lists of a session, in the order they are kept here.
constexpr list_owner session_record::* const definition_members[] = {
    &session_record::aliases,    &session_record::actions,    &session_record::substitutes,
    &session_record::variables,  &session_record::highlights, &session_record::antisubs};

// One ended session, found by its name. While opening is set its lists have been moved into the
// connecting session, and the entry mainly holds the place they return to.
struct ended_session {
    std::string name;
    std::string address;   // as typed: host, port and the TLS word
    list_owner lists[std::size(definition_members)];
    bool waiting = false;  // an autoreconnect is due at next_try
    bool opening = false;  // a session of this name is connecting again with these definitions
    bool opened_automatically = false;  // ... by autoreconnect (a failure then waits twice as long)
    int wait_seconds = 0;  // the wait before next_try, doubled on each failure
    reconnect_clock::time_point next_try;
};

struct reconnect_state {
    std::deque<ended_session> ended;   // newest last
    bool automatic = false;
    int first_wait_seconds = 5;
};

reconnect_state state;

// At most one entry has a given name, because remember_ended_session forgets the old one first.
// The pointer is good only until entries are erased.
ended_session* find_ended(const std::string& name) {
    for (auto& e : state.ended)
        if (e.name == name) return &e;
    return nullptr;
}

// Matches by address, not by name. The erase can also invalidate pointers to other entries, so
// none should be kept across this call.
void forget(const ended_session* gone) {
    for (auto it = state.ended.begin(); it != state.ended.end(); ++it)
        if (&*it == gone) {
            state.ended.erase(it);
            return;
        }
}

// The steady clock keeps the wait right when the system time is changed.
void schedule(ended_session& e, int seconds) {
    e.waiting = true;
    e.wait_seconds = seconds;
    e.next_try = reconnect_clock::now() + std::chrono::seconds(seconds);
}

void announce_wait(const ended_session& e) {
    char message[text_cap];
    format_text(message, sizeof message, "#Reconnecting '%s' in %d s.", e.name.c_str(), e.wait_seconds);
    say(message, nullptr);
}

// Opens the ended session again; its definitions go into the new record. The new session,
// or null when the connection failed (the ended one is still remembered then).
session_record* reopen(ended_session& e, session_record* current) {
    const std::string name = e.name;   // e may go while connecting: messages can fire actions
    session_record* opened = open_session(name.c_str(), e.address.c_str(), current);
    // A null, the session that was already current, or a session of another name all count as a
    // failed try.
    if (opened == current || opened == nullptr || opened->name != name) return nullptr;
    // If the entry went while connecting, the new session simply keeps the definitions it was
    // opened with.
    ended_session* kept = find_ended(name);
    if (!kept) return opened;
    for (std::size_t k = 0; k < std::size(definition_members); ++k) {
        list_owner& into = opened->*definition_members[k];
        list_free(into);   // the common copies; freeing moves list_generation on for the caches
        into = std::move(kept->lists[k]);
        if (!into) into = list_new();
    }
    // Still connecting: remembered until it is open (reconnect_outcome), so a failure later
    // keeps the definitions for the next try.
    if (opened->connecting) kept->opening = true;
    else forget(kept);
    return opened;
}

}  // namespace

// Must run while the session still has its lists, since they are moved out and not copied. A new
// entry replaces one of the same name; otherwise the oldest makes room once the limit is reached.
// Only a session dropped by the server gets an automatic try, so one closed by the user stays
// closed.
void remember_ended_session(session_record* session, bool dropped_by_server) {
    if (ended_session* old = find_ended(session->name)) forget(old);
    if (state.ended.size() >= static_cast<std::size_t>(remembered_sessions_max)) state.ended.pop_front();
    ended_session& e = state.ended.emplace_back();
    e.name = session->name;
    e.address = session->address;
    for (std::size_t k = 0; k < std::size(definition_members); ++k)
        e.lists[k] = std::move(session->*definition_members[k]);
    if (state.automatic && dropped_by_server) schedule(e, state.first_wait_seconds);
}

void announce_autoreconnect(const char* name) {
    if (ended_session* e = find_ended(name); e && e->waiting) announce_wait(*e);
}

// Only the waits are cancelled: the entries stay, so #reconnect can still open them. Returns
// whether there was any wait to stop.
bool stop_autoreconnects() {
    bool stopped = false;
    for (auto& e : state.ended) {
        if (!e.waiting) continue;
        e.waiting = false;
        stopped = true;
        char message[text_cap];
        format_text(message, sizeof message, "#Autoreconnect of '%s' stopped.", e.name.c_str());
        say(message, nullptr);
    }
    return stopped;
}

// Returns -1 when nothing is waiting and 0 when a try is already due.
int autoreconnect_wait_ms() {
    int soonest = -1;
    const auto now = reconnect_clock::now();
    for (const auto& e : state.ended) {
        if (!e.waiting) continue;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(e.next_try - now).count();
        // The cast drops fractions, so one is added to avoid waking too early: 7.9 ms left becomes
        // 7 and returns 8.
        int ms = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, autoreconnect_max_seconds * 1000LL));
        if (soonest < 0 || ms < soonest) soonest = ms;
    }
    return soonest;
}

void run_due_autoreconnects() {
    // The scan starts afresh after every try, because reopen may have added or erased entries. It
    // ends because each handled entry stops waiting or gets a later time.
    for (;;) {
        const auto now = reconnect_clock::now();
        ended_session* due = nullptr;
        for (auto& e : state.ended)
            if (e.waiting && e.next_try <= now) {
                due = &e;
                break;
            }
        if (!due) return;
        due->waiting = false;
        if (find_session(due->name.c_str())) {   // opened again by hand meanwhile
            forget(due);
            continue;
        }
        // Copied now, because the entry may be gone once reopen returns.
        const std::string name = due->name;
        const int waited = due->wait_seconds;
        session_record* before = active_session;
        session_record* opened = reopen(*due, before);
        if (opened) {
            // The entry is still there only if the connection is pending. The wait just used is
            // noted so that a later failure can double it.
            if (ended_session* opening = find_ended(name); opening && opening->opening) {
                opening->opened_automatically = true;
                opening->wait_seconds = waited;
            }
            // An automatic try must not take the user away from the session in use, unless that
            // one has closed meanwhile.
            if (before && session_in_list(before)) active_session = before;
            continue;
        }
        // Refused or unreachable: wait twice as long, unless it was stopped or forgotten meanwhile.
        if (ended_session* again = find_ended(name); again && state.automatic) {
            schedule(*again, autoreconnect_next_wait(waited));
            announce_wait(*again);
        }
    }
}

// Tells how a pending connection ended. It does nothing for sessions that reopen did not start.
void reconnect_outcome(session_record* session, bool connected) {
    ended_session* e = find_ended(session->name);
    if (!e || !e->opening) return;
    if (connected) {
        forget(e);
        return;
    }
    // The definitions go back to the ended session for the next try.
    e->opening = false;
    for (std::size_t k = 0; k < std::size(definition_members); ++k)
        e->lists[k] = std::move(session->*definition_members[k]);
    // A failed #reconnect by hand is not repeated on a timer; only automatic tries are.
    if (e->opened_automatically && state.automatic) {
        e->opened_automatically = false;
        schedule(*e, autoreconnect_next_wait(e->wait_seconds));
        announce_wait(*e);
    }
}

// Starting from the default 5 seconds, failures give waits of 10, 20, 40 and so on up to the
// maximum.
int autoreconnect_next_wait(int seconds) { return std::min(seconds * 2, autoreconnect_max_seconds); }

session_record* cmd_reconnect(const char* arg, session_record* session) {
    char text[text_cap], name[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, name, 1);
    // Without a name the newest entry is taken, which is at the back.
    ended_session* e = name[0] ? find_ended(name) : (state.ended.empty() ? nullptr : &state.ended.back());
    if (!e) {
        say(name[0] ? "#No ended session of that name." : "#No ended session to reconnect.", session);
        return session;
    }
    if (find_session(e->name.c_str())) {
        say("#THERE'S A SESSION WITH THAT NAME ALREADY.", session);
        return session;
    }
    // Cancels the timed try, so the same session is not opened a second time. If this try fails at
    // once, the entry stays but no longer waits.
    e->waiting = false;
    session_record* opened = reopen(*e, session);
    return opened ? opened : session;
}

session_record* cmd_autoreconnect(const char* arg, session_record* session) {
    char text[text_cap], word[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, word, 1);
    // With no argument the command toggles; a number or "off" overrides this below.
    bool on = !state.automatic;
    if (word[0]) {
        char* end = nullptr;
        long seconds = std::strtol(word, &end, 10);
        // Tested before the number check, which would reject "off" as it rejects "12x": strtol
        // stops at a character that is not the terminator.
        if (std::strcmp(word, "off") == 0) {
            on = false;
        } else if (*end != '\0' || seconds < 0 || seconds > autoreconnect_max_seconds) {
            say("#Autoreconnect waits 1 to 300 seconds (0 or off switches it off).", session);
            return session;
        } else if (seconds == 0) {
            on = false;
        } else {
            on = true;
            // Applies to sessions dropped from now on; waits already running keep their times.
            state.first_wait_seconds = static_cast<int>(seconds);
        }
    }
    state.automatic = on;
    if (!on) {
        stop_autoreconnects();
        say("#Autoreconnect is now OFF.", session);
        return session;
    }
    char message[text_cap];
    format_text(message, sizeof message, "#Autoreconnect is now ON: a dropped session is tried again after %d s.",
                state.first_wait_seconds);
    say(message, session);
    return session;
}

// Forgets all ended sessions and puts back the defaults: automatic off, first wait 5 seconds.
void reset_reconnects() { state = reconnect_state{}; }
