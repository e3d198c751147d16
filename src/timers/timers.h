#pragma once
// The client's timers: one queue for every session, each timer owned by a session (its
// serial) or by the client. Due timers run their commands for their session as a typed
// line runs; a session's timers end with it, and a new session gets copies of the
// client's repeating ones, which rest while a session is open.
#include <chrono>
#include <cstdint>
#include <string>

#include "timers/timer_queue.h"
struct session_record;

// The longest and shortest delay or period a timer may have.
constexpr std::chrono::milliseconds timer_shortest{10};
constexpr std::chrono::milliseconds timer_longest{86400 * 1000};

extern timer_queue client_timers;

// Milliseconds from now to the soonest timer that would run (0 when one is due), -1 with
// none. The client's repeating timers do not run while a session is open: its copies do.
int timers_wait_ms();
// Runs every timer that is due now, the soonest first; a timer's commands may define or
// delete timers, this one included. A timer whose session has ended is dropped.
void run_due_timers();
// Copies the client's repeating timers to the new session, each first due a period from now.
void timers_copy_common(const session_record* session);
// Forgets the timers of the session with that serial.
void timers_end_session(std::uint64_t serial);
// Milliseconds as seconds the way they are typed: "0.2", "1.25", "60".
std::string timer_seconds_text(std::chrono::milliseconds ms);
// All timers gone.
void reset_timers();
