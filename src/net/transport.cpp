/*
 * Each call picks its path by tls_state at that moment and hands back the lower layer's result
 * unchanged, so sock_would_block and sock_failed mean the same on both paths.
 */
#include "net/transport.h"

// Plain or TLS by whether the session holds a TLS link; everything above sees bytes.
#include "net/connection_state.h"
#include "net/socket.h"
#include "net/tls.h"

int transport_read(connection_state* connection, char* buffer, std::size_t count) {
    if (connection->tls_state) return tls_read(connection->tls_state, buffer, count);
    return sock_recv(connection->socket, buffer, count);
}

long transport_write_some(connection_state* connection, const char* bytes, std::size_t count) {
    // Reset first because the plain path never writes it, and a true left by an earlier TLS write
    // would otherwise remain.
    connection->unsent_wants_read = false;
    if (connection->tls_state) return tls_write_some(connection->tls_state, bytes, count, &connection->unsent_wants_read);
    return sock_send_some(connection->socket, bytes, count);
}

std::size_t transport_pending(const connection_state* connection) {
    return connection->tls_state ? tls_pending(connection->tls_state) : 0;
}

const char* transport_error(const connection_state* connection) {
    return connection->tls_state ? tls_error(connection->tls_state).c_str() : "";
}
