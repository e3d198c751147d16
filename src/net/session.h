#pragma once
// The session record (one server connection with its own definitions, history, path,
// log and read state) and the session list. Making, finding and releasing records; what
// the player is told about sessions is command/sessions' business.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "base/file_handle.h"
#include "base/settings.h"
#include "base/text.h"
#include "lists/list.h"
#include "net/decode.h"
#include "net/telnet.h"

struct tls_link;
struct connect_job;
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

struct session_record {
    session_record* next = nullptr;     // next older session in session_list
    std::string name;
    std::string address;                // as typed, for the listing
    std::uint64_t serial = 0;           // unique for the run: what timers and hooks know it by
    int prompt_wait_ms = -1;            // #promptwait, -1 for the client's default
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
    int socket = -1;
    tls_link* tls_state = nullptr;      // the TLS of the connection, or null over plain TCP
    bool tls = false;                   // the connection runs over TLS
    bool tls_verified = false;          // ... and the server's certificate was checked
    telnet_state telnet;                // the protocol state, kept across reads
    std::string half_line;              // the unfinished last line (at most raw_line_cap - 1 bytes)
    std::size_t half_line_shown = 0;    // bytes of it shown as a prompt (its wait ran out): it stays open
    open_prompt prompt;                 // what the pipeline keeps of that shown part
    struct {
        bool open = false;              // the last byte was a CR or LF: a run of them goes on
        bool fed = false;               // ... and the run has had its line feed
    } line_end;
    std::chrono::steady_clock::time_point half_line_since;  // when text last joined half_line
    int broken = 0;                     // a send failed: the main loop ends the session
    bool replay = false;                // the server is a replayed log: nothing is sent to it
    std::string held_sends;             // bytes waiting to be sent (net/connection)
    std::chrono::steady_clock::time_point held_since;  // when the oldest of them was sent
    std::string unsent;                 // bytes the socket has not taken yet, sent as it drains
    std::size_t unsent_done = 0;        // ... of which this many are out already
    std::chrono::steady_clock::time_point unsent_moved;  // when the socket last took some
    bool unsent_wants_read = false;     // TLS must read before it can write them
    connect_job* connecting = nullptr;  // the connection under way (net/connection), or null once open
    session_record* opened_from = nullptr;  // the session current when it began connecting
    charset_kind charset = charset_kind::auto_detect;  // #charset: how the server's bytes are read
    bool charset_agreed = false;        // the telnet agreement on UTF-8 has set charset
    decoder_state decoder;              // escape and charset state of the server's lines
    decoder_state snoop_decoder;        // the same for the raw blocks shown while snooped
    std::shared_ptr<game_data> game;    // made when the first game data comes
};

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
