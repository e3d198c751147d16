/*
 * Keeps two linked chains: the sessions, newest at the head, and the open watches, innermost
 * first. A new session starts with its own lists made from the common ones and goes to the head.
 * Destroying one takes it out of the chain and marks its watches before the connection is closed
 * and the record deleted.
 */
#include "session/session.h"

// The session list and the records in it. Records are allocated by session_create and
// released by session_destroy; nothing here shows a message.
#include "net/socket.h"

session_record* session_list = nullptr;
session_record* active_session = nullptr;

// Watches are linked in place, not copied, so each must stay alive until its session_watch_end.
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

static void unlink_session(session_record* session) {
    // Walks the addresses of the links rather than the records, so removing the head updates
    // session_list itself with no special case.
    for (session_record** link = &session_list; *link; link = &(*link)->next) {
        if (*link == session) {
            *link = session->next;
            session->next = nullptr;
            return;
        }
    }
}

// Where each kind of definition lives, in a session and in common.
struct definition_home {
    list_owner session_record::*own;
    list_owner* common;
};
static const definition_home definition_homes[definition_kind_count] = {
    {&session_record::aliases, &global_aliases},         {&session_record::actions, &global_actions},
    {&session_record::substitutes, &global_substitutes}, {&session_record::antisubs, &global_antisubs},
    {&session_record::highlights, &global_highlights},   {&session_record::variables, &global_variables},
};
static_assert(kind_alias == 0 && kind_action == 1 && kind_substitute == 2 && kind_antisub == 3 &&
              kind_highlight == 4 && kind_variable == 5, "definition_homes is in definition_kind order");

listhead* session_definitions(definition_kind kind, const session_record* session) {
    const definition_home& home = definition_homes[kind];
    return session != nullptr ? (session->*home.own).get() : home.common->get();
}

session_record* session_create(const char* name, const char* address, int socket) {
    auto* session = new session_record;
    static std::uint64_t last_serial = 0;
    // Incremented before use, so the first session gets 1 and 0 stays free for session_serial to
    // mean no session.
    session->serial = ++last_serial;
    session->name = name;
    session->address = address;
    for (const definition_home& home : definition_homes) {
        const list_owner& common = *home.common;
        // With no common list yet the session still gets an empty list of its own.
        session->*home.own = common ? list_copy(common.get()) : list_new();
    }
    session->socket = socket;
    session->next = session_list;
    session_list = session;
    return session;
}

bool session_destroy(session_record* session) {
    for (const definition_home& home : definition_homes) list_free(session->*home.own);
    for (auto& entry : session->history) entry.clear();
    unlink_session(session);
    // Goes through the whole chain without stopping at a match, since nested watches may hold the
    // same session.
    for (session_watch* w = innermost_watch; w; w = w->outer)
        if (w->session == session) w->gone = true;
    // On failure the record is already unlinked and its lists released, so it can't go back into
    // use.
    if (!connection_close(session)) return false;
    session->log_file.reset();
    delete session;
    return true;
}

session_record* find_session(const char* name) {
    for (session_record* s = session_list; s; s = s->next)
        if (s->name == name) return s;
    return nullptr;
}

bool session_in_list(const session_record* session) {
    for (const session_record* s = session_list; s != nullptr; s = s->next)
        if (s == session) return true;
    return false;
}

void reset_sessions() {
    while (session_list) {
        session_record* s = session_list;
        // The head moves on before the delete, as next can't be read afterwards.
        session_list = s->next;
        (void)connection_close(s);
        delete s;
    }
    active_session = nullptr;
    innermost_watch = nullptr;
    reset_sock_errno();
}
