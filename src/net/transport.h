#pragma once
// A session's connection as one byte stream, plain TCP or TLS: the read and send paths use
// these and never ask which it is. (Closing is the owner's: session/session.)
#include <cstddef>

struct connection_state;

// One read of at most count bytes of the server's data: the count, 0 when the server
// closed, sock_would_block when nothing whole has come yet, sock_failed on an error.
int transport_read(connection_state* connection, char* buffer, std::size_t count);
// Sends what the connection takes now of count bytes, never waiting: the count sent (0
// when it is full), or sock_failed. After a 0 the same bytes must come first again.
long transport_write_some(connection_state* connection, const char* bytes, std::size_t count);
// Bytes already received and decoded that the socket's readiness does not show (TLS).
std::size_t transport_pending(const connection_state* connection);
// The TLS error that broke the connection, or an empty text.
const char* transport_error(const connection_state* connection);
