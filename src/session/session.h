#pragma once
// The session record (one server connection, net/connection_state, with its own
// definitions, history, path, log and game data) and the session list. Making, finding and
// releasing records; what the player is told about sessions is command/sessions' business.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "base/file_handle.h"
#include "base/settings.h"
#include "base/text.h"
#include "lists/list.h"
#include "net/connection_state.h"
#include "net/decode.h"

// The game data the server sent (GMCP, MSDP, MSSP): its tree and functions are the game-data
// module's. Shared ownership carries the way to release it from where it was made, so
// releasing a record needs nothing of the floor above.
struct game_data;

constexpr int history_size = 15;
constexpr int path_ring_size = 50;

// The held line while it is shown as a prompt and stays open: what its showings did, so that
// it can be run and drawn whole again when it ends.
struct open_prompt {
    std::vector<std::string> fired;       // keys of the actions its showings set off
    decoder_state decoder;                // the decoder as the line began, to decode it whole again
    unsigned long long screen_line = 0;   // the screen's mark of the rows it was drawn on (0: none)
    bool rang = false;                    // its bell has sounded
};

struct session_record : connection_state {
    session_record* next = nullptr;     // next older session in session_list
    std::string name;
    std::string address;                // as typed, for the listing
    std::uint64_t serial = 0;           // unique for the run: what timers and hooks know it by
    int tick_enabled = 0;
    int snooped = 0;
    owned_file log_file;               // open log, or none
    int log_format = 0;                 // how files/log writes it: raw, plain or html
    std::string log_name;               // its name as given, for the messages
    std::string log_pending;            // plain or html: a prompt shown, written when what follows it is known
    list_owner aliases, actions, substitutes, variables, highlights, antisubs;
    std::string history[history_size];  // entry 0 newest; an empty text is a missing entry
    char path_moves[path_ring_size] = {};
    int path_start = 0;
    int path_count = 0;
    open_prompt prompt;                 // what the pipeline keeps of the held line's shown part
    session_record* opened_from = nullptr;  // the session current when it began connecting
    std::shared_ptr<game_data> game;    // made when the first game data comes
};

// The session a connection belongs to (every connection is a session's).
inline session_record* session_of(connection_state* connection) { return static_cast<session_record*>(connection); }

// Newest first; owned here (records are released by session_destroy).
extern session_record* session_list;
// The session typed lines go to, or null.
extern session_record* active_session;

// A new record for a connected socket (-1 for none) with copies of the six common lists,
// linked in front of session_list; active_session is left to the caller.
session_record* session_create(const char* name, const char* address, int socket);
// Unlinks the session, tells open watches it is gone, releases it and closes its socket;
// false when the close failed for a reason other than "not a socket" (the record is then
// left unreleased for the caller's fatal exit).
[[nodiscard]] bool session_destroy(session_record* session);
// The session's list of that kind of definition, or the common one when session is null.
listhead* session_definitions(definition_kind kind, const session_record* session);
// The session's serial, 0 for none (the client).
inline std::uint64_t session_serial(const session_record* session) { return session != nullptr ? session->serial : 0; }
// The session of exactly that name, or null.
session_record* find_session(const char* name);
// True while the record is still in session_list (a command on the way may have ended it).
bool session_in_list(const session_record* session);

// Lets code that hands a session to actions notice that an action ended it: while a watch
// is open, session_destroy of its session sets gone (watches nest).
struct session_watch {
    session_record* session = nullptr;
    bool gone = false;
    session_watch* outer = nullptr;
};
void session_watch_begin(session_watch& watch, session_record* session);
void session_watch_end(session_watch& watch);

// Releases every session without messages (tests and start-up).
void reset_sessions();
