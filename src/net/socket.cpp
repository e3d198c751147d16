#include "net/socket.h"

// Thin wrappers over the POSIX socket calls. The client keeps its sockets blocking for
// reads (the main loop polls first); connecting and sending wait in poll against a
// deadline instead, so neither can stop the client for longer than its time-out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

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

// Waits for events on fd in slices, calling on_wait after each slice; the poll result
// (1 ready, 0 timed out, -1 error with errno).
static int wait_for_events(int fd, short events, sock_clock::time_point deadline, int slice_ms,
                           void (*on_wait)()) {
    if (slice_ms <= 0) slice_ms = 100;
    for (;;) {
        int left = ms_until(deadline);
        if (left == 0) return 0;
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, left < slice_ms ? left : slice_ms);
        if (r > 0) return 1;
        if (r < 0 && errno != EINTR) return -1;
        if (on_wait) on_wait();
    }
}

static bool set_blocking(int fd, bool blocking) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

int sock_errno() { return last_socket_error; }

void reset_sock_errno() { last_socket_error = 0; }

int sock_open_stream() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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
    return fd;
}

bool sock_resolve(const char* host, std::uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            ok = true;
            break;
        }
    }
    ::freeaddrinfo(found);
    return ok;
}

std::uint32_t sock_inet_addr(const char* text) { return ::inet_addr(text); }

std::uint16_t sock_port(unsigned long number) { return htons(static_cast<std::uint16_t>(number & 0xffffu)); }

int sock_connect(int fd, std::uint32_t address, std::uint16_t port, int timeout_ms, int slice_ms,
                 void (*on_wait)()) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = port;
    to.sin_addr.s_addr = address;
    if (!set_blocking(fd, false)) return fail_with_errno();
    auto deadline = sock_clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    int result = sock_ok;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            result = fail_with_errno();
        } else {
            int ready = wait_for_events(fd, POLLOUT, deadline, slice_ms, on_wait);
            if (ready < 0) {
                result = fail_with_errno();
            } else if (ready == 0) {
                last_socket_error = ETIMEDOUT;
                result = sock_timed_out;
            } else {
                int err = 0;
                socklen_t len = sizeof err;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                    result = fail_with_errno();
                } else if (err != 0) {
                    last_socket_error = err;
                    result = sock_failed;
                }
            }
        }
    }
    if (result == sock_ok && !set_blocking(fd, true)) return fail_with_errno();
    return result;
}

int sock_recv(int fd, char* buffer, std::size_t count) {
    for (;;) {
        ssize_t n = ::recv(fd, buffer, count, 0);
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return fail_with_errno();
    }
}

int sock_send_all(int fd, const char* bytes, std::size_t count, int timeout_ms, int slice_ms,
                  void (*on_wait)()) {
    auto deadline = sock_clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    std::size_t sent = 0;
    while (sent < count) {
        // MSG_DONTWAIT: a full send buffer is waited for in poll below, against the
        // deadline; MSG_NOSIGNAL: a closed peer is an error, never SIGPIPE.
        ssize_t n = ::send(fd, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail_with_errno();
        int ready = wait_for_events(fd, POLLOUT, deadline, slice_ms, on_wait);
        if (ready < 0) return fail_with_errno();
        if (ready == 0) {
            last_socket_error = ETIMEDOUT;
            return sock_timed_out;
        }
    }
    return sock_ok;
}

int sock_close(int fd) {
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
