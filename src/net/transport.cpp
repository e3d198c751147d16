#include "net/transport.h"

// Plain or TLS by whether the session holds a TLS link; everything above sees bytes.
#include "net/session.h"
#include "net/socket.h"
#include "net/tls.h"

int transport_read(session_record* session, char* buffer, std::size_t count) {
    if (session->tls_state) return tls_read(session->tls_state, buffer, count);
    return sock_recv(session->socket, buffer, count);
}

int transport_write_all(session_record* session, const char* bytes, std::size_t count, int timeout_ms,
                        int slice_ms, void (*on_wait)()) {
    if (session->tls_state) return tls_write_all(session->tls_state, bytes, count, timeout_ms, slice_ms, on_wait);
    return sock_send_all(session->socket, bytes, count, timeout_ms, slice_ms, on_wait);
}

long transport_write_some(session_record* session, const char* bytes, std::size_t count) {
    session->unsent_wants_read = false;
    if (session->tls_state) return tls_write_some(session->tls_state, bytes, count, &session->unsent_wants_read);
    return sock_send_some(session->socket, bytes, count);
}

std::size_t transport_pending(const session_record* session) {
    return session->tls_state ? tls_pending(session->tls_state) : 0;
}

const char* transport_error(const session_record* session) {
    return session->tls_state ? tls_error(session->tls_state).c_str() : "";
}
