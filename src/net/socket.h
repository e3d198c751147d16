#pragma once
// The POSIX socket layer: the only place that includes the socket headers. Every call
// that fails leaves its errno for sock_errno(); nothing here shows a message.
#include <cstddef>
#include <cstdint>

// Results of the waiting calls below.
constexpr int sock_ok = 0;
constexpr int sock_failed = -1;     // the reason is in sock_errno()
constexpr int sock_timed_out = -2;  // the deadline passed first

// The errno left by the last failed socket call (0 when none failed).
int sock_errno();
// Forgets the last error (tests).
void reset_sock_errno();

// A new IPv4 stream socket, never number 0; -1 on failure.
int sock_open_stream();
// The first IPv4 address of a host name, in network byte order; false when unknown.
bool sock_resolve(const char* host, std::uint32_t* address);
// A dotted-decimal text as an IPv4 address in network byte order (INADDR_NONE when invalid).
std::uint32_t sock_inet_addr(const char* text);
// A 16-bit port in network byte order.
std::uint16_t sock_port(unsigned long number);
// Connects to address:port (both in network byte order), waiting at most timeout_ms;
// every slice_ms of waiting calls on_wait (may be null). The socket is blocking afterwards.
int sock_connect(int fd, std::uint32_t address, std::uint16_t port, int timeout_ms, int slice_ms,
                 void (*on_wait)());
// One read of at most count bytes; the count read, 0 when the peer closed, -1 on error.
int sock_recv(int fd, char* buffer, std::size_t count);
// Sends all count bytes, retrying short sends, never raising SIGPIPE; gives up when
// timeout_ms pass without everything out; on_wait as for sock_connect.
int sock_send_all(int fd, const char* bytes, std::size_t count, int timeout_ms, int slice_ms,
                  void (*on_wait)());
// Closes the socket: 0, or -1 with the reason in sock_errno() (which a success leaves alone).
int sock_close(int fd);
// True when errno value err means "not a socket" (accepted when a session is torn down).
bool sock_is_not_socket(int err);
