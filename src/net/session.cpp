/*
 * Keeps sessions in a singly linked list, newest at the head, with one of them active. Opening
 * parses the typed address, connects, and only then allocates a record, so a failed attempt leaves
 * the list and the active session alone. Teardown unlinks a record and flags the watches open on
 * it before it prints, because a message can set off actions that look at the list. The commands
 * return the session that should be current afterwards, which is the one passed in unless a new
 * one opened.
 */
#include "net/session.h"

// The session list and the records in it: creating a session for a connection, listing,
// snooping and tearing sessions down. Records are allocated here and released by cleanup.
#include <cctype>
#include <cstring>

#include "command/scan.h"
#include "console/screen.h"
#include "core/fatal.h"
#include "net/connection.h"
#include "net/socket.h"
#include "triggers/messages.h"

session_record* session_list = nullptr;
session_record* active_session = nullptr;

// Top of a stack of watches linked through outer. The watches belong to the code that began them,
// so each must stay alive until it is ended.
static session_watch* innermost_watch = nullptr;

void session_watch_begin(session_watch& watch, session_record* session) {
    watch.session = session;
    watch.gone = false;
    watch.outer = innermost_watch;
    innermost_watch = &watch;
}

void session_watch_end(session_watch& watch) {
    // Watches end in the reverse order they began.
    if (innermost_watch == &watch) innermost_watch = watch.outer;
}

// Walks the links rather than the records, so removing the head needs no special case. A record
// that is not in the list leaves it unchanged.
static void unlink_session(session_record* session) {
    for (session_record** link = &session_list; *link; link = &(*link)->next) {
        if (*link == session) {
            *link = session->next;
            session->next = nullptr;
            return;
        }
    }
}

// A null common list gives a new empty one, so the session gets lists of its own either way.
static list_owner copy_common(const list_owner& common) {
    return common ? list_copy(common.get()) : list_new();
}

// The cast matters: isspace is undefined for a negative char, which a byte of 0x80 or above can
// be.
static bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Cuts a copy of the address in place: " host 4000" gives host "host" and port "4000", while the
// record keeps the text as typed. Every failure returns current.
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
    // Steps past the blank only if there is one. With a host alone, port stays on the terminating
    // NUL and the test below reports the missing port.
    if (*port) *port++ = '\0';
    while (is_blank(*port)) ++port;
    if (!*port) {
        show_message("#HEY! SPECIFY A PORT NUMBER WILL YOU?", current);
        return current;
    }
    int fd = connect_to_server(host, port, current);
    // Zero is the failure result here, not a usable descriptor.
    if (fd == 0) return current;

    auto* session = new session_record;
    session->name = name;
    session->address = address;
    session->aliases = copy_common(global_aliases);
    session->actions = copy_common(global_actions);
    session->substitutes = copy_common(global_substitutes);
    session->variables = copy_common(global_variables);
    session->highlights = copy_common(global_highlights);
    session->antisubs = copy_common(global_antisubs);
    session->socket = fd;
    session->next = session_list;
    session_list = session;
    active_session = session;
    return session;
}

// The caller must move active_session on if it pointed here, since this leaves it as it was. The
// record is deleted last because the message still reads its name and the close its socket.
void cleanup(session_record* session) {
    list_free(session->aliases);
    list_free(session->actions);
    list_free(session->substitutes);
    list_free(session->variables);
    list_free(session->highlights);
    list_free(session->antisubs);
    for (auto& entry : session->history) entry.clear();
    unlink_session(session);
    // Goes through the whole stack, since nested callers may be watching the same session and each
    // has to learn of its end.
    for (session_watch* w = innermost_watch; w; w = w->outer)
        if (w->session == session) w->gone = true;

    char message[text_cap];
    format_text(message, sizeof message, "#SESSION '%s' DIED.", session->name.c_str());
    show_message(message, nullptr);
    // A record that never got a socket has nothing to close.
    if (session->socket >= 0 && sock_close(session->socket) != 0 && !sock_is_not_socket(sock_errno()))
        fatal_error("close in cleanup");
    session->log_file.reset();
    delete session;
}

// Picks the newest session, or null when none is left, and sets it before the message so that
// anything the message triggers sees the new state.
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

void describe_session(session_record* session) {
    char line[text_cap];
    format_text(line, sizeof line, "%-10s%s", session->name.c_str(), session->address.c_str());
    if (session == active_session) append_text(line, sizeof line, " (active)");
    if (session->snooped) append_text(line, sizeof line, " (snooped)");
    if (session->log_file) append_text(line, sizeof line, " (logging)");
    show_line(line, nullptr);
    redraw_status_line();
}

session_record* find_session(const char* name) {
    for (session_record* s = session_list; s; s = s->next)
        if (s->name == name) return s;
    return nullptr;
}

void reap_broken_sessions() {
    session_record* next = nullptr;
    for (session_record* s = session_list; s; s = next) {
        next = s->next;
        if (!s->broken) continue;
        // Has to be read before cleanup, which frees the record.
        bool was_active = s == active_session;
        cleanup(s);
        if (was_active) active_session = activate_first_session();
        next = session_list;  // the activation message may have fired actions: start over
    }
}

// No name lists the sessions, a name alone describes that one, and a name with an address opens a
// new session if the name is free.
session_record* cmd_session(const char* arg, session_record* session) {
    // The scanners write no more than they read, so cutting the argument first keeps
    // both pieces inside their buffers.
    char text[text_cap], name[text_cap], address[text_cap];
    copy_text(text, sizeof text, arg);
    const char* rest = take_braced_arg(text, name, 0);
    take_braced_arg(rest, address, 1);

    if (!name[0]) {
        show_message("#THESE SESSIONS HAS BEEN DEFINED:", session);
        for (session_record* s = session_list; s; s = s->next) describe_session(s);
        redraw_status_line();
        return session;
    }
    session_record* named = find_session(name);
    if (!address[0]) {
        if (named) {
            describe_session(named);
        } else {
            show_message("#THAT SESSION IS NOT DEFINED.", session);
            redraw_status_line();
        }
        return session;
    }
    if (named) {
        show_message("#THERE'S A SESSION WITH THAT NAME ALREADY.", session);
        redraw_status_line();
        return session;
    }
    return open_session(name, address, session);
}

// Toggles the flag, so the same command turns snooping on and off. Without a name it applies to
// the current session.
session_record* cmd_snoop(const char* arg, session_record* session) {
    if (!session) {
        show_message("#No session active => No snooping", nullptr);
        return session;
    }
    char text[text_cap], target_name[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, target_name, 1);
    session_record* target = target_name[0] ? find_session(target_name) : session;
    if (!target) {
        show_message("#No session with that name!", session);
        return session;
    }
    char message[text_cap];
    target->snooped = !target->snooped;
    if (target->snooped)
        format_text(message, sizeof message, "#Snooping session '%s'", target->name.c_str());
    else
        format_text(message, sizeof message, "#Unsnooping session '%s'", target->name.c_str());
    show_message(message, session);
    return session;
}

// Moves the head on before each delete, so the list never points at a freed record.
void reset_sessions() {
    while (session_list) {
        session_record* s = session_list;
        session_list = s->next;
        if (s->socket >= 0) sock_close(s->socket);
        delete s;
    }
    active_session = nullptr;
    // Watches still open are dropped without gone being set; ending one later finds no match and
    // does nothing.
    innermost_watch = nullptr;
    connect_timeout_ms_setting = connect_timeout_ms;
    send_timeout_ms_setting = send_timeout_ms;
    reset_sock_errno();
}
