#pragma once
// Sessions for the player-aid tests without a server: each record's socket is one end of a
// socketpair, so what the client sends can be read back from the other end at once.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lists/list.h"
#include "net/session.h"
#include "support/fixture.h"

struct aids_test : client_test {
    std::vector<int> peers;  // our ends of the socketpairs, closed in TearDown

    // A new session in front of session_list, made active, with empty lists.
    session_record* add_session(const char* name) {
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        peers.push_back(fds[1]);
        auto* s = new session_record;
        s->name = name;
        s->address = "127.0.0.1 4000";
        s->socket = fds[0];
        s->aliases = list_new();
        s->actions = list_new();
        s->substitutes = list_new();
        s->variables = list_new();
        s->highlights = list_new();
        s->antisubs = list_new();
        s->next = session_list;
        session_list = s;
        active_session = s;
        return s;
    }

    // Everything sent to the session with this index (0 = first added) since the last call.
    std::string sent(std::size_t index = 0) {
        std::string bytes;
        char chunk[4096];
        for (int i = 0; i < 1000; ++i) {
            ssize_t n = recv(peers.at(index), chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    // The lowest non-empty output row, or "" when nothing is shown.
    static std::string last_line() {
        auto lines = shown_lines();
        return lines.empty() ? std::string() : lines.back();
    }

    // Releases the sessions still listed (ours; those a command tore down are gone already)
    // and the socket ends, so a table row can start afresh.
    void drop_sessions() {
        while (session_list != nullptr) {
            session_record* s = session_list;
            session_list = s->next;
            if (s->socket >= 0) close(s->socket);
            delete s;
        }
        active_session = nullptr;
        for (int fd : peers) close(fd);
        peers.clear();
    }

    void TearDown() override {
        drop_sessions();
        client_test::TearDown();
    }
};
