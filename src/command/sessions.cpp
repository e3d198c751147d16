// The session commands and the messages about sessions: what net/connection and
// session/session report as results is said to the player here.
#include "command/sessions.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "command/scan.h"
#include "commands/reconnect.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "files/log.h"
#include "gamedata/gamedata.h"
#include "base/fatal.h"
#include "base/text.h"
#include "hooks/hooks.h"
#include "net/connection.h"
#include "session/output.h"
#include "session/session.h"
#include "net/tls.h"
#include "net/transport.h"
#include "timers/timers.h"
#include "triggers/messages.h"

static void fail_message(const char* text, session_record* session) {
    show_message(text, session);
    redraw_status_line();
}

const char* connect_failure_message(int err) {
    if (err == ENETUNREACH) return "#ERROR - THE NETWORK IS NOT REACHABLE FROM THIS HOST.";
    if (err == ECONNREFUSED) return "#ERROR - CONNECTION REFUSED.";
    return "#Couldn't connect";
}

// The capital words for a refused certificate, as the messages show them.
static const char* tls_failure_words(tls_failure failure) {
    switch (failure) {
    case tls_failure::not_trusted: return "NOT TRUSTED";
    case tls_failure::expired: return "EXPIRED";
    case tls_failure::wrong_name: return "WRONG NAME";
    default: return "REFUSED";
    }
}

static void tls_fail_message(const tls_outcome& why, session_record* session) {
    char message[text_cap];
    if (why.failure == tls_failure::handshake)
        format_text(message, sizeof message, "#TLS HANDSHAKE FAILED: %s", why.reason.c_str());
    else  // a certificate the check refused: name the one way past it
        format_text(message, sizeof message, "#TLS %s: %s - try tls-noverify", tls_failure_words(why.failure),
                    why.reason.c_str());
    fail_message(message, session);
}

// Tells the player how connecting ended, for session (its actions see it).
static void report_connect_result(const connect_result& result, session_record* session) {
    switch (result.status) {
    case connect_status::connected: show_message("#Connected", session); return;
    case connect_status::unknown_host: fail_message("#ERROR - UNKNOWN HOST.", session); return;
    case connect_status::port_not_a_number: fail_message("#THE PORT SHOULD BE A NUMBER.", session); return;
    case connect_status::port_out_of_range:
        fail_message("#THE PORT SHOULD BE A NUMBER FROM 1 TO 65535.", session);
        return;
    case connect_status::unknown_port_word: {
        char message[text_cap];
        format_text(message, sizeof message, "#UNKNOWN WORD '%s' AFTER THE PORT: ONLY tls OR tls-noverify MAY FOLLOW IT.",
                    result.port_word.c_str());
        fail_message(message, session);
        return;
    }
    case connect_status::timed_out: fail_message("#CONNECTION TIMED OUT.", session); return;
    case connect_status::failed: fail_message(connect_failure_message(result.error), session); return;
    case connect_status::tls_failed: tls_fail_message(result.tls_failure, session); return;
    }
}

static bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

session_record* open_session(const char* name, const char* address, session_record* current) {
    char split[text_cap];
    copy_text(split, sizeof split, address);
    char* host = split;
    while (is_blank(*host)) ++host;
    if (!*host) {
        show_message("#HEY! SPECIFY AN ADDRESS WILL YOU?", current);
        return current;
    }
    char* port = host;
    while (*port && !is_blank(*port)) ++port;
    if (*port) *port++ = '\0';
    while (is_blank(*port)) ++port;
    if (!*port) {
        show_message("#HEY! SPECIFY A PORT NUMBER WILL YOU?", current);
        return current;
    }
    connect_result early;
    connect_job* job = connect_begin(host, port, &early);
    if (!job) {
        report_connect_result(early, current);
        return current;
    }
    // A name is looked up first: the attempt is announced once there is an address to try.
    if (!connect_looking_up(job)) show_message("#Trying to connect..", current);
    // The session is there at once and active: what is typed for it waits until it is open,
    // while keys, the other sessions and the timers go on.
    session_record* session = session_create(name, address, -1);
    session->connecting = job;
    session->opened_from = current;
    active_session = session;
    timers_copy_common(session);
    hooks_copy_common(session);
    gamedata_copy_common(session);
    // A game on this machine is often open at once.
    return advance_connection(session) ? session : active_session;
}

bool advance_connection(session_record* session) {
    connect_result result;
    const bool looking_up = connect_looking_up(session->connecting);
    if (!connect_step(session->connecting, &result)) {
        if (looking_up && !connect_looking_up(session->connecting))
            show_message("#Trying to connect..", session == active_session ? session : nullptr);
        return true;
    }
    session->connecting = nullptr;   // freed by the step that ended it
    session_record* before = session_in_list(session->opened_from) ? session->opened_from : nullptr;
    if (result.status != connect_status::connected) {
        // Nothing was opened: the session goes without a word more than why, and the one
        // current before it is current again.
        if (active_session == session) active_session = before;
        // Shown for a session only where that one's lines show (the active one).
        report_connect_result(result, before == active_session ? before : nullptr);
        reconnect_outcome(session, false);
        timers_end_session(session->serial);
        gamedata_end_session(session->serial);
        if (!session_destroy(session)) fatal_error("close in cleanup");
        return false;
    }
    reconnect_outcome(session, true);
    report_connect_result(result, session == active_session ? session : nullptr);
    session->socket = result.socket;
    session->tls_state = result.tls;
    session->tls = result.tls != nullptr;
    session->tls_verified = result.tls != nullptr && result.tls_verified;
    connection_send_waiting(session);   // what was typed for it meanwhile
    // Connected (TLS included) and nothing read yet: the place for a login.
    session_watch watch;
    session_watch_begin(watch, session);
    fire_hook(session, "connect");
    session_watch_end(watch);
    return !watch.gone;
}

void advance_connecting_sessions() {
    std::vector<session_record*> connecting;
    for (session_record* s = session_list; s != nullptr; s = s->next)
        if (s->connecting) connecting.push_back(s);
    // A message of one may fire actions that end another: each is looked up again.
    for (session_record* s : connecting)
        if (session_in_list(s) && s->connecting) advance_connection(s);
}

void end_session(session_record* session, const char* why) {
    connection_flush_sends(session);   // what it was sent in this read goes out before the close
    char message[text_cap];
    if (*transport_error(session)) {
        format_text(message, sizeof message, "#TLS ERROR: %s", transport_error(session));
        show_message(message, nullptr);
    }
    format_text(message, sizeof message, "#SESSION '%s' DIED.", session->name.c_str());
    const std::uint64_t serial = session->serial;
    const std::string name = session->name;
    timers_end_session(serial);
    if (active_session == session) active_session = nullptr;
    // Ended by the server (not zapped, not quitting): autoreconnect may try it again.
    remember_ended_session(session, why != nullptr && std::strcmp(why, "zapped") != 0);
    close_session_log(session);
    bool closed = session_destroy(session);
    show_message(message, nullptr);
    if (!closed) fatal_error("close in cleanup");
    if (why != nullptr) fire_ended_session_hook(serial, "disconnect", {why});
    hooks_end_session(serial);
    gamedata_end_session(serial);
    announce_autoreconnect(name.c_str());
}

session_record* activate_first_session() {
    active_session = session_list;
    if (session_list) {
        char message[text_cap];
        format_text(message, sizeof message, "#SESSION '%s' ACTIVATED.", session_list->name.c_str());
        show_message(message, nullptr);
    } else {
        show_message("#THERE'S NO ACTIVE SESSION NOW.", nullptr);
    }
    redraw_status_line();
    return session_list;
}

void describe_session(session_record* session, bool with_options) {
    char line[text_cap];
    format_text(line, sizeof line, "%-10s%s", session->name.c_str(), session->address.c_str());
    if (session->connecting) append_text(line, sizeof line, " (connecting)");
    if (session->tls) append_text(line, sizeof line, session->tls_verified ? " (tls)" : " (tls, not verified)");
    if (session == active_session) append_text(line, sizeof line, " (active)");
    if (session->snooped) append_text(line, sizeof line, " (snooped)");
    if (session->log_file) append_text(line, sizeof line, " (logging)");
    std::string options = telnet_options_text(session->telnet);
    if (with_options && !options.empty()) {
        append_text(line, sizeof line, " (telnet: ");
        append_text(line, sizeof line, options.c_str());
        append_text(line, sizeof line, ")");
    }
    show_line(line, nullptr);
    redraw_status_line();
}

void reap_broken_sessions() {
    session_record* next = nullptr;
    for (session_record* s = session_list; s; s = next) {
        next = s->next;
        if (!s->broken) continue;
        bool was_active = s == active_session;
        end_session(s, "send failed");
        if (was_active) active_session = activate_first_session();
        next = session_list;  // the activation message may have fired actions: start over
    }
}
