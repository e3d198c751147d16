#include "net/connection.h"

// Opening a session's connection (the result says how it went; the caller tells the
// player), reading one block of server text with the telnet commands taken out, and
// sending command lines. The socket calls themselves are in net/socket; the session
// record and its teardown in net/session.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "core/signals.h"
#include "core/text.h"
#include "net/session.h"
#include "net/socket.h"

int connect_timeout_ms_setting = connect_timeout_ms;
int send_timeout_ms_setting = send_timeout_ms;

// Telnet "interpret as command": it and the two bytes after it are one command.
static constexpr unsigned char telnet_iac = 255;
// A command line, its "\n\r" and room to spare.
static constexpr std::size_t send_buffer_size = 1028;

connect_result connect_to_address(const char* host, const char* port, const std::function<void()>& on_attempt) {
    connect_result result;
    std::vector<sock_address> addresses = sock_lookup(host);
    if (addresses.empty()) {
        result.status = connect_status::unknown_host;
        return result;
    }
    if (!std::isdigit(static_cast<unsigned char>(port[0]))) {
        result.status = connect_status::port_not_a_number;
        return result;
    }
    unsigned long number = 0;
    for (const char* p = port; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        number = (number * 10 + static_cast<unsigned long>(*p - '0')) & 0xffffu;

    if (on_attempt) on_attempt();
    int fd = -1;
    int outcome = sock_connect_first(addresses, static_cast<unsigned>(number), connect_timeout_ms_setting,
                                     connect_stagger_ms, wait_slice_ms, check_quit_request, &fd);
    if (outcome == sock_ok) {
        result.status = connect_status::connected;
        result.socket = fd;
        return result;
    }
    result.error = sock_errno();
    result.status = outcome == sock_timed_out ? connect_status::timed_out : connect_status::failed;
    return result;
}

int receive_from_mud_counted(char* buffer, session_record* session, int* kept) {
    char raw[recv_chunk];
    int got = sock_recv(session->socket, raw, sizeof raw);
    *kept = 0;
    if (got == sock_would_block) {
        buffer[0] = '\0';
        return -1;  // nothing came after all: no read happened, so the flags stay
    }
    session->prev_read_full = session->last_read_full;
    session->last_read_full = got == recv_chunk ? 1 : 0;
    if (got <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    // Plain runs are copied whole; only the telnet bytes are looked at one by one. The
    // text is binary here (NULs included), and never longer than one read.
    static_assert(recv_chunk < static_cast<int>(text_cap), "a read and its terminator fit the text buffer");
    int out = 0;
    for (int i = 0; i < got;) {
        const void* found = std::memchr(raw + i, telnet_iac, static_cast<std::size_t>(got - i));
        int run = found ? static_cast<int>(static_cast<const char*>(found) - (raw + i)) : got - i;
        std::memcpy(buffer + out, raw + i, static_cast<std::size_t>(run));
        out += run;
        i += run;
        if (i >= got) break;
        if (i >= got - 2) break;  // the rest of the command is not waited for
        telnet_command_hook(telnet_iac, static_cast<unsigned char>(raw[i + 1]),
                            static_cast<unsigned char>(raw[i + 2]), session);
        i += 3;
    }
    buffer[out] = '\0';
    *kept = out;
    return got;
}

int receive_from_mud(char* buffer, session_record* session) {
    int kept = 0;
    return receive_from_mud_counted(buffer, session, &kept);
}

// Every send of a session ends here: once one failed, the session gets nothing more.
static void send_to_session(const char* bytes, std::size_t count, session_record* session) {
    if (!session || session->broken) return;
    if (sock_send_all(session->socket, bytes, count, send_timeout_ms_setting, wait_slice_ms,
                      check_quit_request) != sock_ok)
        session->broken = 1;
}

void write_to_mud(const char* line, session_record* session) {
    char buffer[send_buffer_size];
    copy_text(buffer, sizeof buffer - 2, line);
    append_text(buffer, sizeof buffer, "\n\r");
    send_to_session(buffer, std::strlen(buffer), session);
}

void send_to_mud(const char* bytes, std::size_t count, session_record* session) {
    send_to_session(bytes, count, session);
}

void telnet_command_hook(unsigned char /*command*/, unsigned char /*first*/, unsigned char /*second*/,
                         session_record* /*session*/) {}

void reset_connection() {
    connect_timeout_ms_setting = connect_timeout_ms;
    send_timeout_ms_setting = send_timeout_ms;
}
