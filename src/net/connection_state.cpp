#include "net/connection_state.h"

#include "net/connect_job.h"
#include "net/socket.h"
#include "net/tls.h"

// The list of live connections (a connection joins it when it is made and leaves it when it
// is released, so no caller has to remember either), and closing what a connection holds.

connection_state* connection_list = nullptr;

connection_state::connection_state() : next_connection(connection_list) { connection_list = this; }

connection_state::~connection_state() {
    for (connection_state** link = &connection_list; *link != nullptr; link = &(*link)->next_connection) {
        if (*link == this) {
            *link = next_connection;
            return;
        }
    }
}

bool connection_close(connection_state* connection) {
    connect_job_free(connection->connecting);
    connection->connecting = nullptr;
    tls_close(connection->tls_state);
    connection->tls_state = nullptr;
    // A record that never got a socket has nothing to close.
    if (connection->socket < 0) return true;
    int fd = connection->socket;
    connection->socket = -1;
    return sock_close(fd) == 0 || sock_is_not_socket(sock_errno());
}
