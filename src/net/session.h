#pragma once
// The session record (one server connection with its own definitions, history, path,
// log and read state), the session list and the session commands.
#include <string>
#include "core/file_handle.h"
#include "core/text.h"
#include "lists/list.h"

constexpr int history_size = 15;
constexpr int path_ring_size = 50;

struct session_record {
    session_record* next = nullptr;     // next older session in session_list
    std::string name;
    std::string address;                // as typed, for the listing
    int tick_enabled = 0;
    int snooped = 0;
    owned_file log_file;               // open log, or none
    list_owner aliases, actions, substitutes, variables, highlights, antisubs;
    std::string history[history_size];  // entry 0 newest; an empty text is a missing entry
    char path_moves[path_ring_size] = {};
    int path_start = 0;
    int path_count = 0;
    int socket = -1;
    int prev_read_full = 0;
    int last_read_full = 0;
    char half_line[text_cap] = {};
    int broken = 0;                     // a send failed: the main loop ends the session
};

// Newest first; owned here (records are released by cleanup).
extern session_record* session_list;
// The session typed lines go to, or null.
extern session_record* active_session;

// Connects and links a new session in as the active one; on failure returns current.
session_record* open_session(const char* name, const char* address, session_record* current);
// Tears one session down ("#SESSION '%s' DIED."); does not change active_session.
void cleanup(session_record* session);
// Makes the newest session active and says so; returns it (or null).
session_record* activate_first_session();
// Shows one "%-10s%s" listing line with its " (active)", " (snooped)", " (logging)" marks.
void describe_session(session_record* session);
// The session of exactly that name, or null.
session_record* find_session(const char* name);
// Ends sessions whose sends failed (as a closed connection would); called by the main loop.
void reap_broken_sessions();

// Lets code that hands a session to actions notice that an action ended it: while a watch
// is open, cleanup of its session sets gone (watches nest).
struct session_watch {
    session_record* session = nullptr;
    bool gone = false;
    session_watch* outer = nullptr;
};
void session_watch_begin(session_watch& watch, session_record* session);
void session_watch_end(session_watch& watch);

session_record* cmd_session(const char* arg, session_record* session);
session_record* cmd_snoop(const char* arg, session_record* session);

// Releases every session without messages (tests and start-up).
void reset_sessions();
