#include "net/connection.h"

// Opening a session's connection (the result says how it went; the caller tells the
// player), reading one block of server text through its telnet state (net/telnet) and
// cutting the data into lines and prompts, and sending command lines and telnet replies.
// The socket calls are in net/socket; the connection state in net/connection_state. The
// terminal's facts the server may ask for come from connection_terminal_facts.
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_scan.h"
#include "base/text.h"
#include "base/utf8.h"
#include "net/decode.h"
#include "net/connection_state.h"
#include "net/lookup.h"
#include "net/socket.h"
#include "net/tls.h"
#include "net/transport.h"

int connect_timeout_ms_setting = connect_timeout_ms;
int send_timeout_ms_setting = send_timeout_ms;
int prompt_wait_ms_setting = prompt_wait_ms;

// A command line, its "\n\r" and room to spare.
static constexpr std::size_t send_buffer_size = 1028;

static bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

port_text connection_read_port(const char* text) {
    port_text read;
    const char* p = text;
    unsigned long number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        if (number <= 65535) number = number * 10 + static_cast<unsigned long>(*p - '0');
    if (p == text || (*p && !is_blank(*p))) {
        read.status = connect_status::port_not_a_number;
        return read;
    }
    if (number < 1 || number > 65535) {
        read.status = connect_status::port_out_of_range;
        return read;
    }
    read.port = static_cast<unsigned>(number);
    while (is_blank(*p)) ++p;
    const char* word = p;
    while (*p && !is_blank(*p)) ++p;
    std::size_t len = static_cast<std::size_t>(p - word);
    while (is_blank(*p)) ++p;
    if (len == 3 && strncasecmp(word, "tls", len) == 0) read.kind = transport_kind::tls;
    else if (len == 12 && strncasecmp(word, "tls-noverify", len) == 0) read.kind = transport_kind::tls_noverify;
    // A word that is neither (a typo of tls, say) must not connect in plain text unasked.
    if (len > 0 && read.kind == transport_kind::plain) {
        read.status = connect_status::unknown_port_word;
        read.word.assign(word, len);
    } else if (*p) {
        read.status = connect_status::unknown_port_word;
        const char* end = p;
        while (*end && !is_blank(*end)) ++end;
        read.word.assign(p, static_cast<std::size_t>(end - p));
    }
    return read;
}

// Starts the TCP attempts on the addresses, within what is left of the time-out.
static void start_attempts(connect_job* job, std::vector<sock_address> addresses) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(job->deadline - std::chrono::steady_clock::now());
    int left_ms = left.count() > 1 ? static_cast<int>(left.count()) : 1;
    sock_connector_begin(job->connector, std::move(addresses), job->port, left_ms, connect_stagger_ms);
}

connect_job* connect_begin(const char* host, const char* port, connect_result* early) {
    *early = connect_result{};
    // The port is read first: it needs no name server, so a typo in it is said at once.
    port_text read = connection_read_port(port);
    if (read.status != connect_status::connected) {
        early->status = read.status;
        early->port_word = read.word;
        return nullptr;
    }
    auto* job = new connect_job;
    job->host = host;
    job->kind = read.kind;
    job->port = read.port;
    job->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_timeout_ms_setting);
    // A numeric address needs no name server: the attempts start now, without a thread.
    if (!sock_is_numeric_host(host)) job->lookup = host_lookup_begin(host);
    if (job->lookup) return job;
    std::vector<sock_address> addresses = sock_lookup(host);
    if (addresses.empty()) {
        delete job;
        early->status = connect_status::unknown_host;
        return nullptr;
    }
    start_attempts(job, std::move(addresses));
    return job;
}

bool connect_looking_up(const connect_job* job) { return job->lookup != nullptr; }

// Ends the job with its result; the job's socket and TLS go to the result on success.
static bool finish(connect_job* job, connect_result* result, connect_status status) {
    result->status = status;
    if (status == connect_status::connected) {
        result->socket = job->fd;
        result->tls = job->tls;
        result->tls_verified = job->kind == transport_kind::tls;
        job->fd = -1;
        job->tls = nullptr;
    }
    connect_job_free(job);
    return true;
}

bool connect_step(connect_job* job, connect_result* result) {
    *result = connect_result{};
    if (job->lookup) {
        std::vector<sock_address> addresses;
        if (!host_lookup_take(*job->lookup, &addresses)) {
            if (std::chrono::steady_clock::now() >= job->deadline) return finish(job, result, connect_status::timed_out);
            return false;
        }
        job->lookup.reset();
        if (addresses.empty()) return finish(job, result, connect_status::unknown_host);
        // The attempts begin with the next step, after the caller has said they do.
        start_attempts(job, std::move(addresses));
        return false;
    }
    if (job->fd < 0) {
        int fd = -1;
        int outcome = sock_connector_step(job->connector, &fd);
        if (outcome == sock_would_block) return false;
        if (outcome != sock_ok) {
            result->error = sock_errno();
            return finish(job, result, outcome == sock_timed_out ? connect_status::timed_out : connect_status::failed);
        }
        job->fd = fd;
        if (job->kind == transport_kind::plain) return finish(job, result, connect_status::connected);
        std::string reason;
        job->tls = tls_open(fd, job->host.c_str(), job->kind == transport_kind::tls, &reason);
        if (!job->tls) {
            result->tls_failure = {tls_failure::handshake, reason};
            return finish(job, result, connect_status::tls_failed);
        }
    }
    // The handshake shares the time-out of connecting.
    tls_outcome why;
    switch (tls_handshake_step(job->tls, &why)) {
    case tls_step::done: return finish(job, result, connect_status::connected);
    case tls_step::failed: result->tls_failure = why; return finish(job, result, connect_status::tls_failed);
    case tls_step::want_read: job->wants_read = true; break;
    case tls_step::want_write: job->wants_read = false; break;
    }
    if (std::chrono::steady_clock::now() >= job->deadline) return finish(job, result, connect_status::timed_out);
    return false;
}

// The poll interests of one job.
static void job_poll_fds(const connect_job* job, std::vector<std::pair<int, short>>& fds) {
    if (job->lookup) {
        fds.emplace_back(host_lookup_fd(*job->lookup), static_cast<short>(POLLIN));
        return;
    }
    if (job->fd >= 0) {
        fds.emplace_back(job->fd, static_cast<short>(job->wants_read ? POLLIN : POLLOUT));
        return;
    }
    for (int fd : sock_connector_fds(job->connector)) fds.emplace_back(fd, static_cast<short>(POLLOUT));
}

static int job_wait_ms(const connect_job* job) {
    if (job->fd < 0 && !job->lookup) return sock_connector_wait_ms(job->connector);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(job->deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0;
}

static void send_to_connection(const char* bytes, std::size_t count, connection_state* connection);
static void send_at_once(const char* bytes, std::size_t count, connection_state* connection);

telnet_client_facts (*connection_terminal_facts)() = nullptr;

// What the server may ask about the client, gathered when an answer needs it: the terminal's
// facts from the floor that knows them, and this connection's own.
static telnet_client_facts client_facts(const void* connection) {
    telnet_client_facts facts = connection_terminal_facts != nullptr ? connection_terminal_facts() : telnet_client_facts{};
    facts.tls = static_cast<const connection_state*>(connection)->tls;  // MTTS tells the server
    return facts;
}

bool connection_input_held(const connection_state* connection) {
    return transport_pending(connection) > 0 || telnet_input_held(connection->telnet);
}

read_result receive_from_mud(connection_state* connection, telnet_output& out, std::size_t max_bytes) {
    char raw[recv_chunk];
    // Input the telnet layer held back is taken before the socket is read again, so a
    // compressed flood waits in the server's send buffer rather than in our memory.
    int got = 0;
    if (!telnet_input_held(connection->telnet)) {
        got = transport_read(connection, raw, std::clamp<std::size_t>(max_bytes, 1, sizeof raw));
        if (got == sock_would_block) return read_result::nothing;
        if (got <= 0) return read_result::closed;
    }
    telnet_feed(connection->telnet, raw, static_cast<std::size_t>(got), client_facts, connection, out);
    // Protocol answers go at once (a server may wait for them), after what waits before them.
    if (!out.replies.empty()) send_at_once(out.replies.data(), out.replies.size(), connection);
    return out.compression_failed ? read_result::damaged : read_result::data;
}

static bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Appends a span to the held line, cutting it at raw_line_cap - 1 bytes.
static void hold_text(connection_state* connection, const char* text, std::size_t count) {
    constexpr std::size_t held_max = raw_line_cap - 1;
    std::size_t room = held_max - std::min(held_max, connection->half_line.size());
    connection->half_line.append(text, std::min(room, count));
}

// Hands the held line to the handler and empties it; the line is over, shown before or not.
static bool emit_line(connection_state* connection, bool prompt, line_handler handler, void* context) {
    // A copy: what the handler runs may send, and sending ends a shown line's hold.
    char line[raw_line_cap];
    const std::size_t length = connection->half_line.size();
    std::memcpy(line, connection->half_line.data(), length);
    std::size_t shown = connection->half_line_shown;
    connection->half_line.clear();
    connection->half_line_shown = 0;
    return handler(line, length, prompt, shown, context);
}

bool assemble_lines(connection_state* connection, const telnet_output& out, line_handler handler, void* context,
                    event_handler on_event) {
    const std::string& data = out.data;
    // Where the next prompt mark and the next event stand (none: past every offset), kept
    // at hand as the loop looks at them before each line end and each run of text.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t next_mark = 0;
    std::size_t next_event = 0;
    std::size_t mark_at = out.prompt_marks.empty() ? none : out.prompt_marks[0];
    std::size_t event_at = out.events.empty() ? none : out.events[0].at;
    std::size_t i = 0;
    for (;;) {
        // A prompt mark at this offset ends the text held so far as a prompt.
        while (mark_at <= i) {
            ++next_mark;
            mark_at = next_mark < out.prompt_marks.size() ? out.prompt_marks[next_mark] : none;
            connection->line_end = {};
            if (!connection->half_line.empty() && !emit_line(connection, true, handler, context)) return false;
        }
        // An event at this offset came after the lines (and the prompt) ended before it.
        while (event_at <= i) {
            if (on_event && !on_event(out.events[next_event], context)) return false;
            ++next_event;
            event_at = next_event < out.events.size() ? out.events[next_event].at : none;
        }
        if (i >= data.size()) break;
        std::size_t stop = std::min({mark_at, event_at, data.size()});
        if (is_line_end(data[i])) {
            // A run of CR and LF bytes is as many line ends as it has line feeds, and one
            // when it has none: a CR only goes back to the row's start, as on a terminal.
            const bool feed = data[i] == '\n';
            if (connection->line_end.open && !(feed && connection->line_end.fed)) {
                if (feed) connection->line_end.fed = true;   // CR LF, LF CR, CR CR LF: one line end
            } else {
                connection->line_end = {true, feed};
                if (!emit_line(connection, false, handler, context)) return false;
            }
            ++i;
            continue;
        }
        connection->line_end = {};
        std::size_t run = i;
        run += find_either_byte(data.data() + run, stop - run, '\n', '\r');
        if (run < stop && connection->half_line.empty()) {
            // A whole line within the read (the flood's case) goes to the handler from where
            // it lies, as it would from the held line: its end is the first of a line end.
            connection->line_end = {true, data[run] == '\n'};
            if (!handler(data.data() + i, std::min(run - i, raw_line_cap - 1), false, 0, context)) return false;
            i = run + 1;
            continue;
        }
        hold_text(connection, data.data() + i, run - i);
        i = run;
    }
    if (!connection->half_line.empty() && !data.empty()) connection->half_line_since = std::chrono::steady_clock::now();
    return true;
}

int held_line_wait_ms(const connection_state* connection) {
    if (connection->half_line.size() <= connection->half_line_shown) return -1;   // nothing new to show
    auto waited = std::chrono::steady_clock::now() - connection->half_line_since;
    int wait = connection->prompt_wait_ms >= 0 ? connection->prompt_wait_ms : prompt_wait_ms_setting;
    auto left = std::chrono::milliseconds(wait) -
                std::chrono::duration_cast<std::chrono::milliseconds>(waited);
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool show_held_line(connection_state* connection, char* line, std::size_t* shown_before) {
    if (connection->half_line.size() <= connection->half_line_shown) return false;
    copy_text(line, raw_line_cap, connection->half_line.c_str());
    *shown_before = connection->half_line_shown;
    connection->half_line_shown = connection->half_line.size();
    return true;
}

void end_shown_line(connection_state* connection) {
    if (connection->half_line_shown == 0) return;
    // What came after the part shown has not been shown: it begins the next line.
    connection->half_line.erase(0, connection->half_line_shown);
    connection->half_line_shown = 0;
}

// Nesting depth of connection_hold_sends.
static int sends_held = 0;

// Sends what waits for room in the socket, as much as it takes now.
static void push_unsent(connection_state* connection) {
    if (connection->connecting || connection->broken || connection->unsent.empty()) return;
    auto now = std::chrono::steady_clock::now();
    long n = transport_write_some(connection, connection->unsent.data() + connection->unsent_done,
                                  connection->unsent.size() - connection->unsent_done);
    if (n < 0) {
        connection->broken = 1;
        return;
    }
    if (n > 0) {
        connection->unsent_done += static_cast<std::size_t>(n);
        connection->unsent_moved = now;
    }
    if (connection->unsent_done == connection->unsent.size()) {
        connection->unsent.clear();
        connection->unsent_done = 0;
        if (connection->unsent.capacity() > held_send_flush_bytes) connection->unsent.shrink_to_fit();  // after a burst
    } else if (now - connection->unsent_moved >= std::chrono::milliseconds(send_timeout_ms_setting)) {
        connection->broken = 1;   // a server that stopped reading: only its session ends
    }
}

// Sends without waiting: what the socket does not take now waits in the session, behind
// anything already waiting, and goes out as the socket drains (connection_push_all_sends).
static void write_now(const char* bytes, std::size_t count, connection_state* connection) {
    if (connection->unsent.empty()) {
        connection->unsent_moved = std::chrono::steady_clock::now();
        if (!connection->connecting) {
            long n = transport_write_some(connection, bytes, count);
            if (n < 0) {
                connection->broken = 1;
                return;
            }
            bytes += n;
            count -= static_cast<std::size_t>(n);
        }
    }
    if (count == 0) return;
    connection->unsent.append(bytes, count);
    push_unsent(connection);
}

bool connection_sends_waiting(const connection_state* connection) { return !connection->unsent.empty(); }

void connection_send_waiting(connection_state* connection) {
    connection->unsent_moved = std::chrono::steady_clock::now();
    push_unsent(connection);
}

void connection_push_all_sends() {
    for (connection_state* s = connection_list; s != nullptr; s = s->next_connection) push_unsent(s);
}

void connection_send_before_end(int within_ms) {
    connection_flush_all_sends();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(within_ms);
    for (;;) {
        connection_push_all_sends();
        std::vector<pollfd> fds;
        for (const connection_state* s = connection_list; s != nullptr; s = s->next_connection)
            if (!s->unsent.empty() && !s->broken && !s->connecting && s->socket >= 0)
                fds.push_back({s->socket, static_cast<short>(s->unsent_wants_read ? POLLIN : POLLOUT), 0});
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (fds.empty() || left.count() <= 0) return;
        ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    }
}

void connection_add_poll_fds(std::vector<std::pair<int, short>>& fds) {
    for (const connection_state* s = connection_list; s != nullptr; s = s->next_connection) {
        if (s->connecting) job_poll_fds(s->connecting, fds);
        // (A TLS write that waits for a read needs no entry: the socket is read-polled anyway.)
        else if (!s->unsent.empty() && s->socket >= 0 && !s->unsent_wants_read)
            fds.emplace_back(s->socket, static_cast<short>(POLLOUT));
    }
}

int connection_wait_ms() {
    int soonest = -1;
    auto consider = [&soonest](int ms) {
        if (ms >= 0 && (soonest < 0 || ms < soonest)) soonest = ms;
    };
    auto now = std::chrono::steady_clock::now();
    for (const connection_state* s = connection_list; s != nullptr; s = s->next_connection) {
        if (s->connecting) {
            consider(job_wait_ms(s->connecting));
        } else if (!s->unsent.empty()) {
            auto due = s->unsent_moved + std::chrono::milliseconds(send_timeout_ms_setting) - now;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due).count();
            consider(ms > 0 ? static_cast<int>(ms) + 1 : 0);
        }
    }
    return soonest;
}

void (*connection_replay_sent)(const char* text, std::size_t len, connection_state* connection) = nullptr;

// Hands a replay session's line to the hook; false for a session with a server.
static bool replayed(const char* text, std::size_t len, connection_state* connection) {
    if (connection == nullptr || !connection->replay) return false;
    if (connection_replay_sent != nullptr) connection_replay_sent(text, len, connection);
    return true;
}

// Sends now, after what waits: once a send failed, the session gets nothing more.
static void send_at_once(const char* bytes, std::size_t count, connection_state* connection) {
    if (!connection || connection->broken || connection->replay) return;
    connection_flush_sends(connection);
    if (!connection->broken) write_now(bytes, count, connection);
}

// Every send of a session ends here or in send_at_once.
static void send_to_connection(const char* bytes, std::size_t count, connection_state* connection) {
    if (!connection || connection->broken || connection->replay) return;
    if (sends_held == 0) {
        send_at_once(bytes, count, connection);
        return;
    }
    if (connection->held_sends.empty()) connection->held_since = std::chrono::steady_clock::now();
    connection->held_sends.append(bytes, count);
    if (connection->held_sends.size() >= held_send_flush_bytes) connection_flush_sends(connection);
}

void connection_flush_sends(connection_state* connection) {
    if (connection->held_sends.empty()) return;
    std::string bytes;
    bytes.swap(connection->held_sends);
    if (!connection->broken) write_now(bytes.data(), bytes.size(), connection);
    // The buffer is kept for the next read's replies.
    bytes.clear();
    if (connection->held_sends.capacity() < bytes.capacity()) connection->held_sends.swap(bytes);
}

void connection_flush_all_sends() {
    for (connection_state* s = connection_list; s != nullptr; s = s->next_connection) connection_flush_sends(s);
}

void connection_hold_sends() { ++sends_held; }

void connection_release_sends(int keep_ms) {
    if (sends_held == 0 || --sends_held > 0) return;
    auto due = std::chrono::steady_clock::now() - std::chrono::milliseconds(keep_ms);
    for (connection_state* s = connection_list; s != nullptr; s = s->next_connection)
        if (keep_ms <= 0 || s->held_since <= due) connection_flush_sends(s);
}

// Writes a line's bytes with "\n\r" behind them into wire (send_buffer_size bytes), cut
// where that buffer would cut them; the count written.
static std::size_t with_line_end(const char* text, std::size_t len, char* wire) {
    constexpr std::size_t text_max = send_buffer_size - 3;
    if (len > text_max) len = utf8_safe_cut(text, len, text_max);
    std::memcpy(wire, text, len);
    wire[len] = '\n';
    wire[len + 1] = '\r';
    return len + 2;
}

// True when no byte of the text is above 127; eight bytes are looked at in one step.
static bool is_plain_ascii(const char* text, std::size_t len) {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        high |= word;
    }
    for (; i < len; ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080u) == 0;
}

void write_to_mud(const char* line, connection_state* connection) { write_to_mud(line, std::strlen(line), connection); }

void write_to_mud(const char* line, std::size_t len, connection_state* connection) {
    // A line sent answers the prompt shown: what the server sends next starts a new line.
    if (connection) end_shown_line(connection);
    if (replayed(line, len, connection)) return;
    char wire[send_buffer_size];
    // Plain ASCII needs no charset conversion and holds no byte 255 to double.
    if (is_plain_ascii(line, len)) {
        send_to_connection(wire, with_line_end(line, len, wire), connection);
        return;
    }
    std::string encoded = connection ? encode_for_server(line, connection->charset, connection->decoder.server_sent_utf8) : line;
    std::size_t count = with_line_end(encoded.c_str(), std::strlen(encoded.c_str()), wire);
    std::string escaped = telnet_escape(wire, count);
    send_to_connection(escaped.data(), escaped.size(), connection);
}

void send_to_mud(const char* bytes, std::size_t count, connection_state* connection) {
    std::size_t text_len = count;
    while (text_len > 0 && (bytes[text_len - 1] == '\n' || bytes[text_len - 1] == '\r')) --text_len;
    if (replayed(bytes, text_len, connection)) return;
    std::string wire = telnet_escape(bytes, count);
    send_to_connection(wire.data(), wire.size(), connection);
}

void connection_send_subnegotiation(connection_state* connection, unsigned char option, const std::string& payload) {
    std::string bytes = telnet_subnegotiation(option, payload);
    send_at_once(bytes.data(), bytes.size(), connection);
}

void connection_send_window_size(connection_state* connection) {
    telnet_client_facts facts = client_facts(connection);
    std::string naws = telnet_window_size(connection->telnet, facts.cols, facts.rows);
    if (!naws.empty()) send_to_connection(naws.data(), naws.size(), connection);
}

void reset_connection() {
    sends_held = 0;
    connection_replay_sent = nullptr;
    connect_timeout_ms_setting = connect_timeout_ms;
    host_lookup_runner = sock_lookup;
    send_timeout_ms_setting = send_timeout_ms;
    prompt_wait_ms_setting = prompt_wait_ms;
}
