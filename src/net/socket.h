#pragma once
// The POSIX socket layer: the only place that includes the socket headers. Every call
// that fails leaves its errno for sock_errno(); nothing here shows a message.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Results of the waiting calls below.
constexpr int sock_ok = 0;
constexpr int sock_failed = -1;       // the reason is in sock_errno()
constexpr int sock_timed_out = -2;    // the deadline passed first
constexpr int sock_would_block = -3;  // a read found nothing waiting after all

// Happy Eyeballs: the next address is tried this long after the previous attempt began
// when that attempt has not finished by then.
constexpr int connect_stagger_ms = 250;

// One address of a server, IPv4 or IPv6: the socket address as bytes, so that no caller
// needs the socket headers.
struct sock_address {
    int family = 0;                   // AF_INET or AF_INET6
    unsigned length = 0;              // bytes of the socket address in use
    alignas(8) unsigned char bytes[128] = {};  // the socket address (a sockaddr_storage)
};

// The errno left by the last failed socket call (0 when none failed).
int sock_errno();
// Forgets the last error (tests).
void reset_sock_errno();

// A new non-blocking stream socket of the family, never number 0; -1 on failure.
int sock_open_stream(int family);
// The addresses of host, in the order to try them: a numeric IPv4 or IPv6
// address (IPv6 also in brackets) stands for itself, anything else is looked up by name
// for both families; the families alternate, each in the resolver's order. Empty when unknown.
std::vector<sock_address> sock_lookup(const char* host);
// True when the host text is a numeric IPv4 or IPv6 address (IPv6 also in brackets).
bool sock_is_numeric_host(const char* host);
// A connection under way to the first of several addresses that answers (Happy Eyeballs):
// the attempts in flight and when the next one is due. Driven by sock_connector_step
// without ever waiting, so the caller can go on with other work between the steps.
struct sock_connector {
    struct attempt {
        int fd = -1;
        int error = 0;
    };
    std::vector<sock_address> addresses;
    unsigned port = 0;
    std::size_t next = 0;                       // the next address to try
    std::vector<attempt> attempts;
    std::chrono::steady_clock::time_point next_start, deadline;
    int stagger_ms = connect_stagger_ms;
};
// Sets the connector up for the addresses and port (cut to 16 bits), giving up timeout_ms from now.
void sock_connector_begin(sock_connector& connector, std::vector<sock_address> addresses, unsigned port,
                          int timeout_ms, int stagger_ms);
// One step without waiting: starts the attempt that is due and looks at those in flight.
// sock_ok with *fd the connected non-blocking socket (the rest closed), sock_would_block
// while attempts go on, sock_failed (reason of the last address in sock_errno()) or
// sock_timed_out (everything closed).
int sock_connector_step(sock_connector& connector, int* fd);
// The sockets still connecting: each becomes writable when its attempt ends.
std::vector<int> sock_connector_fds(const sock_connector& connector);
// Milliseconds until the next attempt is due or the time-out falls (0 when now).
int sock_connector_wait_ms(const sock_connector& connector);
// Closes every attempt in flight.
void sock_connector_abandon(sock_connector& connector);

// One read of at most count bytes; the count read, 0 when the peer closed, sock_would_block
// when nothing was waiting, sock_failed on error.
int sock_recv(int fd, char* buffer, std::size_t count);
// The send buffer asked for a local pair's writing end (the system may give less).
constexpr int local_pair_buffer_bytes = 4 << 20;
// A connected pair of local stream sockets: fds[0] non-blocking (read as a server's socket
// is), fds[1] blocking; false on failure (the reason in sock_errno()).
bool sock_pair(int fds[2]);
// Sends what the socket takes now of count bytes, never waiting and never raising SIGPIPE:
// the count sent (0 when the socket is full), or sock_failed.
long sock_send_some(int fd, const char* bytes, std::size_t count);
// Closes the socket: 0, or -1 with the reason in sock_errno() (which a success leaves alone).
int sock_close(int fd);
// True when errno value err means "not a socket" (accepted when a session is torn down).
bool sock_is_not_socket(int err);
