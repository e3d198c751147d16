#pragma once
// One server connection as net/ keeps it: the socket and its TLS, the telnet state, the line
// assembler's unfinished line, the sends that wait, and the charset and decoder state of what
// the server sends. Every connection made is in connection_list until it is released; the
// session that owns it (session/session) is built on it.
#include <chrono>
#include <cstddef>
#include <string>

#include "net/decode.h"
#include "net/telnet.h"

struct tls_link;
struct connect_job;

struct connection_state {
    connection_state();    // linked in front of connection_list
    ~connection_state();   // unlinked (what it holds is closed first, by connection_close)
    connection_state(const connection_state&) = delete;
    connection_state& operator=(const connection_state&) = delete;

    connection_state* next_connection = nullptr;  // next older in connection_list
    int socket = -1;
    tls_link* tls_state = nullptr;      // the TLS of the connection, or null over plain TCP
    bool tls = false;                   // the connection runs over TLS
    bool tls_verified = false;          // ... and the server's certificate was checked
    telnet_state telnet;                // the protocol state, kept across reads
    int prompt_wait_ms = -1;            // #promptwait, -1 for the client's default
    std::string half_line;              // the unfinished last line (at most raw_line_cap - 1 bytes)
    std::size_t half_line_shown = 0;    // bytes of it shown as a prompt (its wait ran out): it stays open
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
    charset_kind charset = charset_kind::auto_detect;  // #charset: how the server's bytes are read
    bool charset_agreed = false;        // the telnet agreement on UTF-8 has set charset
    decoder_state decoder;              // escape and charset state of the server's lines
    decoder_state snoop_decoder;        // the same for the raw blocks shown while snooped
};

// Every live connection, newest first (the sends and polls of all of them go through it).
extern connection_state* connection_list;

// Ends what the connection holds: an attempt under way is given up, TLS sends its closing
// alert, then the socket (if any) is closed. False when that close failed for a reason
// other than "not a socket".
[[nodiscard]] bool connection_close(connection_state* connection);
