// The connection list follows connections as they are made and released in any order, and
// closing a connection closes its socket once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "net/connection_state.h"
#include "net/socket.h"

namespace {

std::vector<int> listed_sockets() {
    std::vector<int> order;
    for (const connection_state* c = connection_list; c != nullptr; c = c->next_connection) order.push_back(c->socket);
    return order;
}

TEST(connection_state, the_list_holds_the_live_connections_newest_first) {
    struct {
        std::vector<int> released;  // which of the three (by socket number 0, 1, 2) go, in order
        std::vector<int> left;      // what the list holds then
    } cases[] = {
        {{}, {2, 1, 0}},
        {{1}, {2, 0}},
        {{2}, {1, 0}},
        {{0}, {2, 1}},
        {{0, 2}, {1}},
        {{2, 1, 0}, {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(connection_list, nullptr);
        std::unique_ptr<connection_state> made[3];
        for (int i = 0; i < 3; ++i) {
            made[i] = std::make_unique<connection_state>();
            made[i]->socket = i;   // a label only: nothing is closed here
        }
        for (int i : c.released) made[i].reset();
        EXPECT_EQ(listed_sockets(), c.left);
        for (auto& m : made)
            if (m) m->socket = -1;
    }
    EXPECT_EQ(connection_list, nullptr);
}

TEST(connection_state, close_ends_the_socket_once_and_a_socketless_one_closes_cleanly) {
    int ends[2];
    ASSERT_TRUE(sock_pair(ends));
    connection_state connection;
    connection.socket = ends[0];
    EXPECT_TRUE(connection_close(&connection));
    EXPECT_EQ(connection.socket, -1);
    EXPECT_EQ(fcntl(ends[0], F_GETFD), -1) << "the socket is closed";
    EXPECT_TRUE(connection_close(&connection)) << "a second close has nothing to close";
    ::close(ends[1]);

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[1]);
    ::close(pipe_ends[0]);
    connection.socket = pipe_ends[0];   // closed already: the close fails and says so
    EXPECT_FALSE(connection_close(&connection));
    EXPECT_EQ(connection.socket, -1);
}

}  // namespace
