#pragma once
// Reconnecting: every ended session is remembered with its address (TLS word and all) and
// its definitions, so #reconnect opens it again as it was; with #autoreconnect on, one that
// the server dropped (not one the player zapped) is tried again after a wait that doubles
// on each failure.
struct session_record;

// The longest wait between tries, and the most ended sessions remembered (oldest go first).
constexpr int autoreconnect_max_seconds = 300;
constexpr int remembered_sessions_max = 16;

// Takes the definitions of a session about to be destroyed and remembers it; one the server
// dropped (not zapped, not ended with the client) is scheduled when autoreconnect is on.
// Call before session_destroy.
void remember_ended_session(session_record* session, bool dropped_by_server);
// After the session's end has been told: says when an autoreconnect of it will come.
void announce_autoreconnect(const char* name);
// Stops every waiting autoreconnect with its message; false when none was waiting.
bool stop_autoreconnects();
// Milliseconds until the next autoreconnect is due (0 when due), -1 when none waits.
int autoreconnect_wait_ms();
// Tries the autoreconnects that are due (the active session stays the active one, unless
// there was none).
void run_due_autoreconnects();
// A session opened again by #reconnect or autoreconnect has finished connecting: on success
// its ended record goes; on failure the definitions return to it, and an automatic try is
// tried again after twice the wait.
void reconnect_outcome(session_record* session, bool connected);

// The wait after a failed try that waited seconds: twice as long, at most the longest.
int autoreconnect_next_wait(int seconds);

session_record* cmd_reconnect(const char* arg, session_record* session);
session_record* cmd_autoreconnect(const char* arg, session_record* session);

// Forgets every ended session and switches autoreconnect off (tests, start-up).
void reset_reconnects();
