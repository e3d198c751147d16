#pragma once
// The client's contact with game servers: connect, read one block through the session's
// telnet state, assemble its data into lines and prompts, send lines and telnet replies.
#include <cstddef>
#include <utility>
#include <vector>
#include <string>

#include "net/connect_job.h"
#include "net/telnet.h"
#include "net/tls.h"

struct connection_state;

// Bytes requested by one read: lines are assembled across reads, so a large read only saves
// passes through the loop during a flood.
constexpr int recv_chunk = 65536;
// The read while keys wait: a pass serves one key, so a short read lets a line typed during
// a flood through in a few short passes instead of one full read of server text per key.
constexpr int typing_recv_chunk = 1024;
// A connection attempt is given up after this long ("#CONNECTION TIMED OUT.").
constexpr int connect_timeout_ms = 15000;
// A send that cannot finish within this long ends its session instead of stopping the client.
constexpr int send_timeout_ms = 10000;
// While connecting or sending, a pending quit signal is looked at this often.
constexpr int wait_slice_ms = 100;
// The time-outs in use (tests shorten them); reset_connection restores the constants above.
extern int connect_timeout_ms_setting;
extern int send_timeout_ms_setting;


// How a connection attempt ended.
enum class connect_status {
    connected, unknown_host, port_not_a_number, port_out_of_range, unknown_port_word, timed_out, failed, tls_failed
};
struct connect_result {
    connect_status status = connect_status::failed;
    int socket = 0;            // the connected socket (never 0) when connected
    int error = 0;             // the errno of a failed attempt
    tls_link* tls = nullptr;   // over TLS: the link, for the session to own
    bool tls_verified = false; // ... whose certificate was checked
    tls_outcome tls_failure;   // why the handshake failed (tls_failed)
    std::string port_word;     // the word after the port that was refused (unknown_port_word)
};
// Begins connecting without waiting: the port is read now (a bad one fills *early and gives
// null); a numeric address is taken at once and the first attempt starts, a name is looked
// up on a thread of its own (net/lookup) within the same time-out. Sends to a session
// whose `connecting` holds the job wait until it is open.
connect_job* connect_begin(const char* host, const char* port, connect_result* early);
// True while the job waits for its name to be looked up (no attempt has started).
bool connect_looking_up(const connect_job* job);
// One step of the job without waiting: false while it goes on; true when it has ended,
// with *result (the job is freed then, and on success the socket and TLS are the result's).
// The step that ends a lookup with addresses only starts the attempts.
bool connect_step(connect_job* job, connect_result* result);
// A port text read: the number, then nothing or one of the words tls and tls-noverify.
struct port_text {
    connect_status status = connect_status::connected;  // or port_not_a_number (letters in
                                      // the number too), port_out_of_range (not 1-65535) or
                                      // unknown_port_word (any other word after the number)
    unsigned port = 0;
    transport_kind kind = transport_kind::plain;
    std::string word;                 // the word refused (unknown_port_word)
};
port_text connection_read_port(const char* text);
// An unfinished last line is taken as a prompt when no more text comes within this long:
// the rest of a line a server wrote at once follows within a round trip on common links,
// and a prompt without GA or EOR still shows within the tenth of a second that feels instant.
constexpr int prompt_wait_ms = 100;
// The longest wait #promptwait sets.
constexpr int prompt_wait_longest_ms = 2000;
// The wait of a session without one of its own (tests shorten it; #promptwait with no
// session sets it); reset_connection restores the constant above.
extern int prompt_wait_ms_setting;

enum class read_result { closed, data, damaged, nothing };
// One read of at most max_bytes (up to recv_chunk) through the session's telnet state: out
// gets the data (decompressed, telnet taken out) and the prompt marks; the replies owed are
// sent at once. closed: the server closed or the read failed; damaged: the compressed stream
// is broken; nothing: nothing was waiting after all (the session lives on). Input the telnet
// layer held back goes first, without a read.
read_result receive_from_mud(connection_state* connection, telnet_output& out, std::size_t max_bytes = recv_chunk);
// True when the session has data no poll of its socket shows: TLS-held or telnet-held input.
bool connection_input_held(const connection_state* connection);
// A server line is held up to this many bytes before it is decoded, so the escape codes of a
// coloured line do not count toward the line_max_chars of text it shows (cut after decoding).
constexpr std::size_t raw_line_cap = 16384;
// Called with each finished line or prompt (length bytes, at most raw_line_cap - 1, none of
// them NUL; not NUL-terminated, as it may lie in the read's own data) and how many of its
// bytes were shown as a prompt while it was held (0: none); the callee returns false to stop
// (its session has ended).
using line_handler = bool (*)(const char* line, std::size_t length, bool prompt, std::size_t shown, void* context);
// Called with each game-data event of a read at its place among the lines; false to stop.
using event_handler = bool (*)(const telnet_event& event, void* context);
// Cuts the data of one read into lines at line ends, and into prompts at the prompt marks
// (an empty one is skipped); the unfinished rest waits in the session. A run of CR and LF
// bytes is one line end per LF, or one when it holds none: CR LF, LF CR and CR CR LF end one
// line, LF LF two (so an empty line is kept). Each event goes to on_event (when given) once
// the lines before it are handled, before the next. False when a handler stopped.
bool assemble_lines(connection_state* connection, const telnet_output& out, line_handler handler, void* context,
                    event_handler on_event = nullptr);
// Sends the subnegotiation IAC SB option <payload> IAC SE at once (255 doubled), after what
// waits for the session.
void connection_send_subnegotiation(connection_state* connection, unsigned char option, const std::string& payload);
// Milliseconds until the held unfinished line is due as a prompt (0 when due), -1 when none
// is held or nothing came since it was last shown. The one place the prompt wait is read.
int held_line_wait_ms(const connection_state* connection);
// Copies the held unfinished line into line (raw_line_cap) to be shown as a prompt, with
// *shown_before the bytes of it shown before; it stays held (open), so text that continues
// it joins it, and the handler of assemble_lines gets it whole when it ends. False when
// nothing new is held.
bool show_held_line(connection_state* connection, char* line, std::size_t* shown_before);
// The shown part of the held line is over (the player answered it): it is dropped, and what
// follows starts the next line. write_to_mud calls it for the session it sends to.
void end_shown_line(connection_state* connection);
// The terminal's facts the telnet answers tell (the output area's size, the terminal's kind,
// colours, UTF-8, screen reader; not tls, which is the connection's): the floor that knows
// the screen sets it at start-up, and it is asked each time an answer needs them, so a
// resize or a change of mode is what the server hears. While null, telnet_client_facts{}.
extern telnet_client_facts (*connection_terminal_facts)();
// Sends the output area's size if the server agreed to hear it (after a resize, say).
void connection_send_window_size(connection_state* connection);
// What a line sent to a replay session would have been (its text, no line end) goes here
// instead of to the server, when set; telnet answers to a replay go nowhere.
extern void (*connection_replay_sent)(const char* text, std::size_t len, connection_state* connection);
// Sends line + "\n\r", a byte 255 doubled as telnet wants. A send that fails or times out
// marks the session broken (no more sends to it; reap_broken_sessions ends it).
void write_to_mud(const char* line, connection_state* connection);
// The same for a line whose terminator is at line[len] (its length already known).
void write_to_mud(const char* line, std::size_t len, connection_state* connection);
// Sends the count bytes, 255 doubled (a failure marks the session broken, as write_to_mud).
void send_to_mud(const char* bytes, std::size_t count, connection_state* connection);
// Between hold and release (they nest) sends wait in their session, in order. The release
// sends what has waited at least keep_ms (0: everything); the rest goes with the session's
// next send made outside a hold, at the next release after its time, or with
// connection_flush_all_sends, which the main loop calls before it sleeps. So during a flood
// the replies of many reads leave in one system call, and once the client has caught up
// they leave at once. A session's waiting bytes also go out when held_send_flush_bytes wait,
// before anything that blocks (connecting, a shell command) and before the session ends.
constexpr std::size_t held_send_flush_bytes = 65536;
void connection_hold_sends();
void connection_release_sends(int keep_ms = 0);
// Sends what waits in the session now (nothing happens when nothing waits).
void connection_flush_sends(connection_state* connection);
// The same for every session.
void connection_flush_all_sends();
// What the main loop's poll must watch for the connections under way and the sends that
// wait for room: (fd, events) pairs added to the list given.
void connection_add_poll_fds(std::vector<std::pair<int, short>>& fds);
// Milliseconds until a connection's next step is due or a waiting send times out; -1 none.
int connection_wait_ms();
// Sends what waits for room in every session, ending (marking broken) one whose socket has
// taken nothing for send_timeout_ms_setting.
void connection_push_all_sends();
// The longest the client's end waits for what its sessions still have to send.
constexpr int end_send_wait_ms = 200;
// At the client's end: sends what waits in every session, waiting for room in the sockets
// at most within_ms in all, so a last command reaches the game; what is left then is lost.
void connection_send_before_end(int within_ms);
// Sends what waited in a session while it was connecting (call once it is open).
void connection_send_waiting(connection_state* connection);
// True while some of the session's bytes wait for room in its socket.
bool connection_sends_waiting(const connection_state* connection);
// Restore the start-up values of this module (the time-outs, the lookup).
void reset_connection();
