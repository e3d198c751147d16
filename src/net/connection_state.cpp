#include "net/connection_state.h"

// The list of live connections: a connection joins it when it is made and leaves it when it
// is released, so no caller has to remember either.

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
