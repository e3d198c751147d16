// The line-mode backend: reader mode puts the terminal into non-canonical mode with no echo
// and decodes its key sequences itself (a terminal library would take the screen over);
// batch mode reads whole lines from standard input. Both write line mode's bytes to
// standard output in full.
#include "console/line_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <deque>
#include <langinfo.h>
#include <string>

#include "console/cells.h"
#include "console/key_sequences.h"
#include "console/line_mode.h"
#include "console/screen.h"
#include "base/signals.h"
#include "base/text.h"
#include "base/utf8.h"

// How long the rest of an escape sequence is waited for before a lone Escape counts.
constexpr int escape_wait_ms = 25;
// Bytes taken from standard input in one read.
constexpr std::size_t input_chunk = 4096;

static bool is_open = false;
static bool terminal_saved = false;
static termios saved_modes;
static std::string unread;                 // reader: bytes of a key sequence not finished yet
static std::deque<unsigned char> keys;     // reader: decoded key bytes
static std::string held_input;             // batch: the start of a line still arriving
static std::deque<std::string> typed_lines;
static bool input_ended = false;
static int shown_cols = 0, shown_rows = 0;

static bool reader() { return line_mode.kind == line_mode_kind::reader; }

// Writes all of it; when standard output is gone the client ends as when its terminal goes.
static void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            quit_requested = 1;
            return;
        }
    }
}

void line_terminal_open() {
    if (is_open) return;
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    is_open = true;
    input_ended = false;
    shown_cols = shown_rows = 0;
    if (reader() && ::tcgetattr(STDIN_FILENO, &saved_modes) == 0) {
        termios modes = saved_modes;
        modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        terminal_saved = ::tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
    }
    // A resize wakes the main loop, which reads the new size at once (NAWS, the editor).
    if (reader()) wake_on_signal(SIGWINCH, true);
}

void line_terminal_close() {
    if (!is_open) return;
    line_mode_end_partial();
    std::string bytes = line_mode_take_output();
    // The shell's prompt comes where the input line was.
    if (reader() && line_mode.shown_input_cols > 0) bytes += "\r\033[K";
    line_mode.shown_input.clear();
    line_mode.shown_input_cols = line_mode.shown_input_cursor = 0;
    write_all(bytes);
    if (terminal_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    terminal_saved = false;
    wake_on_signal(SIGWINCH, false);
    is_open = false;
}

void line_terminal_flush() {
    if (!is_open) return;
    line_mode_frame(grid_row(input_row()), screen_cols());
    if (reader() && grid.pending_bells > 0) line_mode.out += '\a';
    grid.pending_bells = 0;
    grid.dirty = false;
    std::string bytes = line_mode_take_output();
    if (!bytes.empty()) write_all(bytes);
}

bool line_terminal_take_resize(int* cols, int* rows) {
    if (!is_open || !reader()) return false;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    if (size.ws_col == shown_cols && size.ws_row == shown_rows) return false;
    shown_cols = *cols = size.ws_col;
    shown_rows = *rows = size.ws_row;
    return true;
}

int line_terminal_input_fd() { return is_open && !input_ended ? STDIN_FILENO : -1; }

static bool input_readable(int wait_ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, wait_ms) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// One read of standard input: the count, 0 at its end (after which it is not read again).
static std::size_t read_input(char* buffer) {
    ssize_t n = ::read(STDIN_FILENO, buffer, input_chunk);
    if (n < 0) return errno == EINTR || errno == EAGAIN ? input_chunk + 1 : 0;
    return static_cast<std::size_t>(n);
}

static void take_keys(bool more_may_come) {
    std::string decoded;
    std::size_t used = key_sequences_decode(unread.data(), unread.size(), more_may_come, decoded);
    unread.erase(0, used);
    for (unsigned char b : decoded) keys.push_back(b);
}

static void read_keys() {
    char buffer[input_chunk];
    while (input_readable(0)) {
        std::size_t n = read_input(buffer);
        if (n == input_chunk + 1) continue;
        if (n == 0) {
            input_ended = true;
            quit_requested = 1;  // the terminal is gone: nobody will press a key
            return;
        }
        unread.append(buffer, n);
        if (n < input_chunk) break;
    }
    take_keys(true);
    // The rest of an escape sequence comes at once or not at all.
    if (!unread.empty() && input_readable(escape_wait_ms)) {
        std::size_t n = read_input(buffer);
        if (n > 0 && n <= input_chunk) unread.append(buffer, n);
        take_keys(true);
    }
    if (!unread.empty()) take_keys(false);
}

static void queue_line(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(utf8_safe_cut(line.data(), line.size(), text_cap - 1));
    typed_lines.push_back(std::move(line));
}

static void read_lines() {
    char buffer[input_chunk];
    while (typed_lines.empty() && !input_ended && input_readable(0)) {
        std::size_t n = read_input(buffer);
        if (n == input_chunk + 1) continue;
        if (n == 0) {
            input_ended = true;
            if (!held_input.empty()) queue_line(std::move(held_input));
            held_input.clear();
            return;
        }
        std::size_t start = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') continue;
            held_input.append(buffer + start, i - start);
            queue_line(std::move(held_input));
            held_input.clear();
            start = i + 1;
        }
        // A line too long for any command is cut as it arrives, never held without bound.
        if (held_input.size() < text_cap) held_input.append(buffer + start, std::min(n - start, text_cap));
    }
}

bool line_terminal_key_waiting() {
    if (!is_open) return false;
    if (!reader()) {
        read_lines();
        return false;
    }
    if (keys.empty() && !input_ended) read_keys();
    return !keys.empty();
}

int line_terminal_read_key_byte() {
    if (!line_terminal_key_waiting()) return 0;
    unsigned char b = keys.front();
    keys.pop_front();
    return b;
}

int line_terminal_wait_for_key() {
    for (;;) {
        check_quit_request();
        if (!reader()) return ' ';
        if (line_terminal_key_waiting()) return line_terminal_read_key_byte();
        line_terminal_flush();
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {quit_wake_fd(), POLLIN, 0}};
        // A resize's wake is not a key: emptied, so the wait does not spin on it.
        if (::poll(fds, quit_wake_fd() >= 0 ? 2 : 1, -1) > 0 && (fds[1].revents & POLLIN) != 0) drain_quit_wake();
    }
}

bool line_terminal_line_waiting() {
    if (is_open && !reader()) read_lines();
    return !typed_lines.empty();
}

bool line_terminal_take_line(char* line) {
    if (!line_terminal_line_waiting()) return false;
    copy_text(line, text_cap, typed_lines.front().c_str());
    typed_lines.pop_front();
    return true;
}

bool line_terminal_input_ended() { return input_ended && typed_lines.empty(); }

void line_terminal_beep() {
    if (is_open && reader()) line_mode.out += '\a';
}
