#pragma once
// TLS over a connected socket through OpenSSL: the client handshake with the server's
// certificate checked against the system's trust store and the host name, reads and
// writes of application data, and the closing alert. Nothing here shows a message: every
// failure is a kind and OpenSSL's reason, for the command layer to put into words.
#include <cstddef>
#include <string>

struct tls_link;  // one TLS connection (OpenSSL's state), owned by its session

// Why a handshake failed (none when it did not).
enum class tls_failure { none, not_trusted, expired, wrong_name, certificate, handshake, timed_out };

struct tls_outcome {
    tls_failure failure = tls_failure::none;
    std::string reason;  // OpenSSL's words for it, or empty
};

// A TLS client on the connected non-blocking socket fd for host (sent as SNI when it is a
// name, and checked against the certificate as a name or an IP address) with or without
// the certificate check; null with *reason when OpenSSL cannot set up at all.
tls_link* tls_open(int fd, const char* host, bool verify, std::string* reason);
// How far one step of the handshake got.
enum class tls_step { done, want_read, want_write, failed };
// One step of the handshake, never waiting: done, the socket readiness it waits for, or
// failed with *why.
tls_step tls_handshake_step(tls_link* link, tls_outcome* why);
// Writes what the connection takes now of count bytes, never waiting: the count written
// (0 when it must wait; *want_read then says for which readiness), or sock_failed (reason
// in tls_error). A call after 0 must offer the same bytes again, more may follow them.
long tls_write_some(tls_link* link, const char* bytes, std::size_t count, bool* want_read);
// One read of at most count bytes of data: the count, 0 when the server closed (with a
// reason in tls_error when that was a TLS error), sock_would_block when no whole record
// has come yet, sock_failed on a TLS error (reason in tls_error).
int tls_read(tls_link* link, char* buffer, std::size_t count);
// Bytes of data OpenSSL has decrypted and holds (poll cannot see them on the socket).
std::size_t tls_pending(const tls_link* link);
// The reason of the last TLS error on the link, or empty (a plain close has none).
const std::string& tls_error(const tls_link* link);
// Sends the closing alert when the link is still sound (without waiting) and frees the
// link; the socket itself stays open for its owner to close. Null is allowed.
void tls_close(tls_link* link);
