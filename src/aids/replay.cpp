// The replay's server is a thread that copies the file into one end of a local socket pair;
// the session reads the other end like any server's socket, so the main loop needs nothing
// of its own for it. The thread paces the lines when a speed is given, and closing its end at
// the file's end ends the session as a server closing would.
#include "aids/replay.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "base/text.h"
#include "net/connection.h"
#include "session/output.h"
#include "session/session.h"
#include "net/socket.h"
#include "triggers/messages.h"

// Bytes the feeding thread moves in one read of the file.
constexpr std::size_t replay_chunk = 65536;

static bool write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the session is gone
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

static void feed_file(int file_fd, int out_fd, int lines_per_second) {
    using clock = std::chrono::steady_clock;
    std::string buffer(replay_chunk, '\0');
    auto next_line_at = clock::now();
    auto line_gap = lines_per_second > 0 ? std::chrono::nanoseconds(1000000000LL / lines_per_second) : std::chrono::nanoseconds(0);
    for (;;) {
        ssize_t n = ::read(file_fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const char* bytes = buffer.data();
        std::size_t count = static_cast<std::size_t>(n);
        if (lines_per_second == 0) {
            if (!write_all(out_fd, bytes, count)) break;
            continue;
        }
        bool alive = true;
        std::size_t start = 0;
        for (std::size_t i = 0; i < count && alive; ++i) {
            if (bytes[i] != '\n') continue;
            alive = write_all(out_fd, bytes + start, i + 1 - start);
            start = i + 1;
            next_line_at += line_gap;
            std::this_thread::sleep_until(next_line_at);
        }
        if (!alive || !write_all(out_fd, bytes + start, count - start)) break;
    }
    ::close(file_fd);
    ::close(out_fd);
}

static void show_sent(const char* text, std::size_t len, connection_state* connection) {
    char line[text_cap];
    std::string shown = "> ";
    shown.append(text, len);
    copy_text(line, sizeof line, shown.c_str());
    show_line(line, session_of(connection));
}

session_record* replay_start(int file_fd, const char* name, int lines_per_second) {
    int ends[2];
    if (!sock_pair(ends)) {
        ::close(file_fd);
        show_message("#CANNOT START THE REPLAY.", nullptr);
        return nullptr;
    }
    connection_replay_sent = show_sent;
    session_record* session = session_create("replay", name, ends[0]);
    session->replay = true;
    active_session = session;
    char message[text_cap];
    format_text(message, sizeof message, "#Replaying %s in session 'replay'.", name);
    show_message(message, session);
    std::thread(feed_file, file_fd, ends[1], lines_per_second).detach();
    return session;
}
