#pragma once
// What the player is told about sessions: connecting one, listing them, and ending one
// with its messages (the session commands are commands/sessions; the records themselves
// are session/session's).
struct session_record;
struct tls_link;

// The message for a failed connection attempt with errno value err.
const char* connect_failure_message(int err);
// Splits the address into host and port and links a new session in as the active one,
// connecting (" (connecting)" in the listing) until the main loop's steps open it; what is
// sent to it meanwhile waits. When the host or port is wrong, or connecting fails at once,
// returns current (after the message).
session_record* open_session(const char* name, const char* address, session_record* current);
// One step of the session's connection: "#Connected" (and the connect hook) or the failure,
// which removes the session and makes the one current before it current again. False when
// the session is gone.
bool advance_connection(session_record* session);
// advance_connection for every session that is connecting; called by the main loop.
void advance_connecting_sessions();
// Tears one session down with "#SESSION '%s' DIED." (after the TLS error that ended it, if
// one did), its timers and hooks with it; then its disconnect hook runs, with why in %0,
// for no session (a why of null, at the client's end, runs none). The active session
// becomes none when it was this one; callers choose the next.
void end_session(session_record* session, const char* why = "closed");
// Makes the newest session active and says so; returns it (or null).
session_record* activate_first_session();
// Shows one "%-10s%s" listing line with its " (tls)" or " (tls, not verified)", " (active)",
// " (snooped)" and " (logging)" marks, and with_options the telnet options in force
// (" (telnet: echo naws ...)").
void describe_session(session_record* session, bool with_options);
// Ends sessions whose sends failed (as a closed connection would); called by the main loop.
void reap_broken_sessions();
