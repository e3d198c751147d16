/*
 * Plays the server's end of loopback connections and steps the client's own code from the same
 * thread. Sockets are polled first or used without blocking, because a blocking call would stall
 * the client that shares the thread. One index finds both a client's socket and its recorded
 * bytes; closing puts -1 in the socket's slot, so the other indexes stay valid and the record can
 * still be read. The free functions at the end work on session_list instead, running main loop
 * passes or single reads until the caller's condition holds.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>

#include "console/terminal.h"
#include "app/main_loop.h"
#include "app/pipeline.h"
#include "net/connection.h"
#include "session/session.h"

using test_clock = std::chrono::steady_clock;

// Keeps a wait within 0 to 2000 ms: 5000 becomes 2000, and -1 becomes 0, since poll would take a
// negative timeout as no limit.
static int clamp_wait(int timeout_ms) {
    if (timeout_ms < 0) return 0;
    return timeout_ms > test_wait_max_ms ? test_wait_max_ms : timeout_ms;
}

// Rounds down, so less than one millisecond left already gives 0, which the loops here take as
// expired.
static int ms_left(test_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - test_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A hangup or socket error also makes poll return above 0, so true means that a read will not
// block, not that there is data.
static bool fd_readable(int fd, int timeout_ms) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, timeout_ms); while (r < 0 && errno == EINTR);
    return r > 0;
}

// Tries the address as IPv4, then as IPv6. A failure on the way returns early with port still 0
// and listen_fd at -1, which accept_client and the destructor both accept.
test_server::test_server(int backlog, const char* address, int wanted_port) {
    sockaddr_storage addr{};
    socklen_t len = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    if (::inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(wanted_port));
        len = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(wanted_port));
        len = sizeof *v6;
    } else {
        return;
    }
    listen_fd = ::socket(addr.ss_family, SOCK_STREAM, 0);
    if (listen_fd < 0) return;
    int one = 1;
    ::setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // An IPv6 listener hears IPv6 only, so that each family can be tested by itself.
    if (addr.ss_family == AF_INET6) ::setsockopt(listen_fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    // getsockname writes the bound address back into addr, which is how the port the kernel chose
    // for wanted_port 0 becomes known.
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listen_fd, backlog) != 0 ||
        ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listen_fd);
        listen_fd = -1;
        return;
    }
    port = ntohs(addr.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
}

test_server::~test_server() {
    for (int fd : clients)
        if (fd >= 0) ::close(fd);
    if (listen_fd >= 0) ::close(listen_fd);
}

int test_server::accept_client(int timeout_ms) {
    // The listening socket is blocking, so accept is called only after poll has reported a
    // connection.
    if (!fd_readable(listen_fd, clamp_wait(timeout_ms))) return -1;
    int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd < 0) return -1;
    // Both vectors grow together, which keeps one index valid for the socket and its record.
    clients.push_back(fd);
    received.emplace_back();
    return static_cast<int>(clients.size()) - 1;
}

// One 2 s deadline covers the whole text, however many partial sends it takes. On false, part of
// the bytes may already have gone out.
bool test_server::send(const std::string& bytes, int client) {
    if (client < 0 || client >= static_cast<int>(clients.size()) || clients[client] < 0) return false;
    auto deadline = test_clock::now() + std::chrono::milliseconds(test_wait_max_ms);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the test process.
        ssize_t n = ::send(clients[client], bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A full buffer or an interruption is no failure: the loop waits for room and goes on from
        // done.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        int left = ms_left(deadline);
        if (left == 0) return false;
        pollfd p{clients[client], POLLOUT, 0};
        ::poll(&p, 1, left);
    }
    return true;
}

// Returns everything recorded since the client was accepted, not just the new bytes, and an empty
// string for an unknown index. The reference points into received, so accepting another client can
// invalidate it.
const std::string& test_server::read_from(int client, int timeout_ms) {
    static const std::string none;
    if (client < 0 || client >= static_cast<int>(clients.size())) return none;
    int fd = clients[client];
    if (fd >= 0 && timeout_ms > 0) fd_readable(fd, clamp_wait(timeout_ms));
    char buf[4096];
    // The bound limits one call to 1024 * 4096 bytes (4 MiB), so a client that keeps sending
    // cannot hold the loop forever.
    for (int rounds = 0; fd >= 0 && rounds < 1024; ++rounds) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        received[client].append(buf, static_cast<std::size_t>(n));
    }
    return received[client];
}

bool test_server::wait_for(const std::string& text, int client, int timeout_ms) {
    if (client < 0 || client >= static_cast<int>(clients.size())) return false;
    auto deadline = test_clock::now() + std::chrono::milliseconds(clamp_wait(timeout_ms));
    for (;;) {
        // The search covers the whole record, so text that arrived before this call matches at
        // once.
        if (read_from(client).find(text) != std::string::npos) return true;
        int left = ms_left(deadline);
        if (left == 0 || clients[client] < 0) return false;
        fd_readable(clients[client], left > 50 ? 50 : left);
    }
}

// Data that arrives before the close is still added to the record. A connection reset counts as a
// close too.
bool test_server::wait_for_close(int client, int timeout_ms) {
    if (client < 0 || client >= static_cast<int>(clients.size()) || clients[client] < 0) return false;
    auto deadline = test_clock::now() + std::chrono::milliseconds(clamp_wait(timeout_ms));
    char buf[4096];
    for (;;) {
        int left = ms_left(deadline);
        if (!fd_readable(clients[client], left)) return false;
        ssize_t n = ::recv(clients[client], buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
        if (n > 0) received[client].append(buf, static_cast<std::size_t>(n));
    }
}

void test_server::close_client(int client) {
    if (client < 0 || client >= static_cast<int>(clients.size()) || clients[client] < 0) return;
    ::close(clients[client]);
    clients[client] = -1;
}

void test_server::reset_client(int client) {
    if (client < 0 || client >= static_cast<int>(clients.size()) || clients[client] < 0) return;
    // Lingering for zero seconds makes close drop unsent data and send a reset instead of an
    // orderly end, so it must be set before the close.
    linger hard{1, 0};
    ::setsockopt(clients[client], SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close_client(client);
}

// The port in addr stays 0, so the kernel picks a free one; the socket never listens. Returns 0
// when a step fails.
int closed_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Compares pointers without reading through the argument, so a session that has already been
// released can be asked about.
bool session_alive(const session_record* session) {
    for (const session_record* s = session_list; s; s = s->next)
        if (s == session) return true;
    return false;
}

bool wait_readable(session_record* session, int timeout_ms) {
    // The order matters: the socket field may be read only once the session is known to be listed.
    return session_alive(session) && fd_readable(session->socket, clamp_wait(timeout_ms));
}

bool wait_pending(session_record* session, int count, int timeout_ms) {
    auto deadline = test_clock::now() + std::chrono::milliseconds(clamp_wait(timeout_ms));
    for (;;) {
        if (!session_alive(session)) return false;
        int waiting = 0;
        // FIONREAD counts the waiting bytes without taking them, so the client still reads them
        // all. The short sleep below replaces polling the socket, which would return at once as
        // soon as a single byte was there.
        if (::ioctl(session->socket, FIONREAD, &waiting) == 0 && waiting >= count) return true;
        int left = ms_left(deadline);
        if (left == 0) return false;
        ::poll(nullptr, 0, left > 5 ? 5 : left);
    }
}

// Only passes that really run count against max_passes; idle waits use up the time limit alone.
bool run_passes_until(const std::function<bool()>& done, int max_passes, int timeout_ms) {
    auto deadline = test_clock::now() + std::chrono::milliseconds(clamp_wait(timeout_ms));
    for (int passes = 0; passes < max_passes;) {
        if (done()) return true;
        int left = ms_left(deadline);
        if (left == 0) break;
        // main_loop_pass waits in poll when nothing is ready, so only run it when
        // a key is queued, some session socket is readable or TLS or telnet holds data.
        bool ready = key_waiting();
        // Input held inside the connection no longer shows on the socket, so polling alone would
        // miss it.
        for (session_record* s = session_list; s && !ready; s = s->next) ready = connection_input_held(s);
        if (!ready) {
            // A held unfinished line also makes a pass due, once its wait is over.
            int wait = left > 20 ? 20 : left;
            // The shortest wait among the held lines, or -1 when there is none. With waits of 12
            // and 7 ms and 500 ms left, poll gets 7 instead of 20.
            int held = -1;
            std::vector<pollfd> fds;
            for (session_record* s = session_list; s; s = s->next) {
                fds.push_back({s->socket, POLLIN, 0});
                int h = held_line_wait_ms(s);
                if (h >= 0 && (held < 0 || h < held)) held = h;
            }
            if (held >= 0 && held < wait) wait = held;
            if (!fds.empty()) {
                int r = ::poll(fds.data(), fds.size(), wait);
                ready = r > 0 || held >= 0;
            } else {
                ::poll(nullptr, 0, left > 20 ? 20 : left);
            }
        }
        if (ready) {
            main_loop_pass();
            ++passes;
        }
    }
    // Asks once more, so a condition met by the last permitted pass still counts.
    return done();
}

// Steps a single session without the main loop, so keys and other sessions are left alone.
bool pump_session_until(session_record* session, const std::function<bool()>& done, int max_reads,
                        int timeout_ms) {
    auto deadline = test_clock::now() + std::chrono::milliseconds(clamp_wait(timeout_ms));
    for (int reads = 0; reads < max_reads;) {
        // done runs before the check that the session is still listed, so it must cope with a
        // session that the last read removed.
        if (done()) return true;
        if (!session_alive(session)) break;
        int left = ms_left(deadline);
        if (left == 0) break;
        if (connection_input_held(session) || fd_readable(session->socket, left > 20 ? 20 : left)) {
            process_server_data(session);
            ++reads;
        } else if (held_line_wait_ms(session) == 0) {
            process_held_prompt(session);
        }
    }
    return done();
}
