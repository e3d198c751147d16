#include "net/socket.h"

// Thin wrappers over the POSIX socket calls. Sockets are non-blocking from the start: the
// main loop polls before it reads, and connecting and sending wait in poll against a
// deadline instead, so none of them can stop the client for longer than its time-out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

static_assert(sizeof(sock_address::bytes) >= sizeof(sockaddr_storage), "a socket address fits");

static int last_socket_error = 0;

using sock_clock = std::chrono::steady_clock;

static int fail_with_errno() {
    last_socket_error = errno;
    return sock_failed;
}

static int ms_until(sock_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - sock_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

static sock_clock::time_point deadline_after(int timeout_ms) {
    return sock_clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
}


static bool set_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int sock_errno() { return last_socket_error; }

bool sock_pair(int fds[2]) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        last_socket_error = errno;
        return false;
    }
    // Room for a flood, as a network's buffers give a remote server: a reader that catches
    // up with a small pair would go to sleep (and show its screen) every few kilobytes.
    int room = local_pair_buffer_bytes;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (!set_nonblocking(fds[0])) {
        last_socket_error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    return true;
}

void reset_sock_errno() { last_socket_error = 0; }

int sock_open_stream(int family) {
    int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd < 0) return fail_with_errno();
    if (fd == 0) {
        // 0 is the client's "no connection": move the socket to another number.
        int moved = ::dup(fd);
        int saved = errno;
        ::close(fd);
        if (moved < 0) {
            errno = saved;
            return fail_with_errno();
        }
        fd = moved;
    }
    if (!set_nonblocking(fd)) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return fail_with_errno();
    }
    // A typed line goes out at once: without this, a short send waits for the server's
    // acknowledgement of the one before (tens of milliseconds while replies are flowing).
    // The client already sends a pass's lines together, so nothing is gained by waiting.
    int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// The host without the brackets an IPv6 address may be written in (only an IPv6 address:
// "[name]" stays a name, and an unknown one).
static std::string bare_host(const char* host) {
    std::size_t len = std::strlen(host);
    if (len >= 2 && host[0] == '[' && host[len - 1] == ']' && std::memchr(host, ':', len))
        return std::string(host + 1, len - 2);
    return host;
}

static addrinfo* resolve(const std::string& host, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return nullptr;
    return found;
}

bool sock_is_numeric_host(const char* host) {
    addrinfo* found = resolve(bare_host(host), AI_NUMERICHOST);
    if (!found) return false;
    ::freeaddrinfo(found);
    return true;
}

std::vector<sock_address> sock_lookup(const char* host) {
    // getaddrinfo reads a numeric address of either family itself and looks anything else
    // up by name, so a name that merely begins with a digit is a name.
    std::vector<sock_address> v4, v6;
    int first_family = 0;
    addrinfo* found = resolve(bare_host(host), 0);
    for (addrinfo* a = found; a; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || !a->ai_addr) continue;
        sock_address address;
        address.family = a->ai_family;
        address.length = static_cast<unsigned>(a->ai_addrlen);
        std::memcpy(address.bytes, a->ai_addr, a->ai_addrlen);
        if (!first_family) first_family = a->ai_family;
        (a->ai_family == AF_INET ? v4 : v6).push_back(address);
    }
    if (found) ::freeaddrinfo(found);
    // The families take turns, beginning with the one the resolver ranked first, so a
    // family that cannot be reached costs one stagger and not one per address.
    std::vector<sock_address>& first = first_family == AF_INET6 ? v6 : v4;
    std::vector<sock_address>& second = first_family == AF_INET6 ? v4 : v6;
    std::vector<sock_address> order;
    for (std::size_t i = 0; i < first.size() || i < second.size(); ++i) {
        if (i < first.size()) order.push_back(first[i]);
        if (i < second.size()) order.push_back(second[i]);
    }
    return order;
}

// Starts a non-blocking connect to address; the attempt is in flight when its fd stays
// open, failed (error set, fd -1) otherwise, or connected at once (*connected).
static sock_connector::attempt start_attempt(sock_address address, unsigned port, bool* connected) {
    std::uint16_t net_port = htons(static_cast<std::uint16_t>(port & 0xffffu));
    if (address.family == AF_INET)
        reinterpret_cast<sockaddr_in*>(address.bytes)->sin_port = net_port;
    else
        reinterpret_cast<sockaddr_in6*>(address.bytes)->sin6_port = net_port;
    sock_connector::attempt attempt;
    *connected = false;
    attempt.fd = sock_open_stream(address.family);
    if (attempt.fd < 0) {
        attempt.error = last_socket_error;
        return attempt;
    }
    if (::connect(attempt.fd, reinterpret_cast<const sockaddr*>(address.bytes), address.length) == 0) {
        *connected = true;
    } else if (errno != EINPROGRESS && errno != EINTR) {
        attempt.error = errno;
        ::close(attempt.fd);
        attempt.fd = -1;
    }
    return attempt;
}

static void close_attempts(sock_connector& connector, int keep_fd) {
    for (auto& a : connector.attempts) {
        if (a.fd >= 0 && a.fd != keep_fd) ::close(a.fd);
        a.fd = -1;
    }
}

void sock_connector_begin(sock_connector& connector, std::vector<sock_address> addresses, unsigned port,
                          int timeout_ms, int stagger_ms) {
    connector = sock_connector{};
    connector.addresses = std::move(addresses);
    connector.port = port;
    connector.stagger_ms = stagger_ms;
    connector.next_start = sock_clock::now();
    connector.deadline = deadline_after(timeout_ms);
}

static bool attempts_in_flight(const sock_connector& connector) {
    for (const auto& a : connector.attempts)
        if (a.fd >= 0) return true;
    return false;
}

int sock_connector_step(sock_connector& c, int* fd) {
    *fd = -1;
    for (;;) {
        bool in_flight = attempts_in_flight(c);
        // The next address starts when its turn has come or nothing else is still trying.
        if (c.next < c.addresses.size() && (!in_flight || sock_clock::now() >= c.next_start)) {
            bool connected = false;
            c.attempts.push_back(start_attempt(c.addresses[c.next++], c.port, &connected));
            if (connected) {
                *fd = c.attempts.back().fd;
                close_attempts(c, *fd);
                return sock_ok;
            }
            c.next_start = sock_clock::now() + std::chrono::milliseconds(c.stagger_ms);
            continue;
        }
        if (!in_flight) {
            // Every address failed: the reason of the last one tried.
            last_socket_error = c.attempts.empty() ? EHOSTUNREACH : c.attempts.back().error;
            return sock_failed;
        }
        // Which attempts have ended, without waiting.
        std::vector<pollfd> fds;
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < c.attempts.size(); ++i) {
            if (c.attempts[i].fd < 0) continue;
            fds.push_back({c.attempts[i].fd, POLLOUT, 0});
            owners.push_back(i);
        }
        int ready = ::poll(fds.data(), fds.size(), 0);
        if (ready < 0 && errno != EINTR) {
            int saved = errno;
            close_attempts(c, -1);
            last_socket_error = saved;
            return sock_failed;
        }
        bool one_failed = false;
        for (std::size_t k = 0; ready > 0 && k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            sock_connector::attempt& a = c.attempts[owners[k]];
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (err == 0) {
                *fd = a.fd;
                close_attempts(c, *fd);
                return sock_ok;
            }
            a.error = err;
            ::close(a.fd);
            a.fd = -1;
            one_failed = true;
        }
        if (ms_until(c.deadline) == 0) {
            close_attempts(c, -1);
            last_socket_error = ETIMEDOUT;
            return sock_timed_out;
        }
        // A failed attempt lets the next address start at once; otherwise wait for events.
        if (!one_failed) return sock_would_block;
    }
}

std::vector<int> sock_connector_fds(const sock_connector& connector) {
    std::vector<int> fds;
    for (const auto& a : connector.attempts)
        if (a.fd >= 0) fds.push_back(a.fd);
    return fds;
}

int sock_connector_wait_ms(const sock_connector& connector) {
    int wait = ms_until(connector.deadline);
    if (connector.next < connector.addresses.size()) {
        int turn = ms_until(connector.next_start);
        if (turn < wait) wait = turn;
    }
    return wait;
}

void sock_connector_abandon(sock_connector& connector) { close_attempts(connector, -1); }

int sock_recv(int fd, char* buffer, std::size_t count) {
    for (;;) {
        ssize_t n = ::recv(fd, buffer, count, 0);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return sock_would_block;
        if (errno != EINTR) return fail_with_errno();
    }
}

long sock_send_some(int fd, const char* bytes, std::size_t count) {
    std::size_t sent = 0;
    while (sent < count) {
        ssize_t n = ::send(fd, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail_with_errno();
        break;
    }
    return static_cast<long>(sent);
}

int sock_close(int fd) {
    // Input left unread turns the close into a reset, and a reset throws away what we sent
    // that the server has not read yet (the last command before #end, say): take it first.
    char unread[4096];
    for (int i = 0; i < 256 && ::recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0; ++i) {
    }
    // A descriptor that is not a socket is still released, but reported as such, the way
    // a socket library's own close refuses it.
    int type = 0;
    socklen_t len = sizeof type;
    bool not_socket = ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 && errno == ENOTSOCK;
    // On Linux the descriptor is gone even when close reports EINTR.
    if (::close(fd) != 0 && errno != EINTR) return fail_with_errno();
    if (not_socket) {
        last_socket_error = ENOTSOCK;
        return sock_failed;
    }
    return sock_ok;
}

bool sock_is_not_socket(int err) { return err == ENOTSOCK; }
