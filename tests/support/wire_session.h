#pragma once
// Sessions for the command-language tests without a server: each record's socket is one end
// of a socketpair, so the exact bytes the client sends can be read back from the other end.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lists/list.h"
#include "session/session.h"
#include "support/fixture.h"

struct wire_test : client_test {
    std::vector<int> peers;  // our ends of the socketpairs, by the order sessions were added

    // A new session in front of session_list with copies of the common lists; made active
    // when asked.
    session_record* add_session(const char* name, bool make_active = true) {
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        peers.push_back(fds[1]);
        session_record* s = session_create(name, "127.0.0.1 4000", fds[0]);
        if (make_active) active_session = s;
        return s;
    }

    // Everything sent to the session with this index (0 = first added) since the last call.
    std::string sent(std::size_t index = 0) {
        std::string bytes;
        char chunk[4096];
        for (int i = 0; i < 10000; ++i) {
            ssize_t n = recv(peers.at(index), chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    // Runs work while a second thread keeps reading the session's other end (so sends of
    // more than a socket buffer holds do not stall); returns everything read. Once work is
    // done everything it sent is already waiting, so the first quiet poll ends the reader.
    std::string sent_during(const std::function<void()>& work, std::size_t index = 0) {
        std::string bytes;
        std::atomic<bool> done{false};
        int fd = peers.at(index);
        std::thread reader([&] {
            char chunk[65536];
            for (int i = 0; i < 1000000; ++i) {
                bool finished = done;
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) {
                    if (finished) break;
                    continue;
                }
                ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n <= 0) break;
                bytes.append(chunk, static_cast<std::size_t>(n));
            }
        });
        work();
        finish_sends();   // what the socket did not take at once goes as the reader drains it
        done = true;
        reader.join();
        return bytes;
    }

    // The lowest non-empty output row, or "" when nothing is shown.
    static std::string last_line() {
        auto lines = shown_lines();
        return lines.empty() ? std::string() : lines.back();
    }

    // Releases the sessions still listed and the socket ends, so a table row can start afresh.
    void drop_sessions() {
        while (session_list != nullptr) EXPECT_TRUE(session_destroy(session_list));
        active_session = nullptr;
        for (int fd : peers) close(fd);
        peers.clear();
    }

    void TearDown() override {
        drop_sessions();
        client_test::TearDown();
    }
};
