// The scheduler: one pass takes the keyboard, then a finished line, then every readable
// session, then the unfinished lines whose wait is over, then the timers that are due, in
// that order. A pass with nothing to do sleeps in poll without a time-out, unless a session
// holds an unfinished line or a timer waits (then until the soonest of them); the screen
// goes out to the terminal once input has run dry, or every 1/30 s in a flood.
#include "app/main_loop.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "aids/history.h"
#include "command/parser.h"
#include "command/sessions.h"
#include "command/shutdown.h"
#include "commands/gamedata.h"
#include "commands/reconnect.h"
#include "console/cells.h"
#include "console/editor.h"
#include "console/key_names.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "base/fatal.h"
#include "app/pipeline.h"
#include "base/settings.h"
#include "base/signals.h"
#include "files/log.h"
#include "keys/bindings.h"
#include "net/connection.h"
#include "session/session.h"
#include "timers/timers.h"

main_loop_state main_loop_data;

using loop_clock = std::chrono::steady_clock;
constexpr auto flood_flush_interval = std::chrono::milliseconds(33);
// A client that keeps catching up with a flood runs dry many times a millisecond: within
// this long of the last flush it waits for more input before showing the screen again.
constexpr auto dry_flush_gap = std::chrono::milliseconds(4);
// Without a terminal (tests) the keyboard is a queue, not a descriptor: a pass never sleeps
// for keys, and waits at most this long for a session's data.
constexpr int headless_socket_wait_ms = 10;
// The longest an action's reply waits in a flood before it is sent with those after it:
// well below what a player notices or a network adds, and few sends while text pours in.
constexpr int held_send_wait_ms = 20;

static loop_clock::time_point last_flush;

void main_loop_enter() {
    editor.input_line[0] = '\0';
    last_flush = loop_clock::now();
}

static void flush_screen() {
    status_area_refresh();   // the rows whose values changed, once for this flush
    terminal_flush();
    last_flush = loop_clock::now();
}

static bool descriptor_ready(const std::vector<pollfd>& fds, int fd) {
    for (const auto& p : fds)
        if (p.fd == fd) return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return false;
}

// A socket judged readable by the pass's poll may belong to a session the typed line has
// since replaced (descriptors are reused); ask again so a read never blocks.
static bool still_readable(const session_record* session) {
    if (connection_input_held(session)) return true;
    pollfd p{session->socket, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// The soonest wait of a session's held unfinished line, -1 when none holds one.
static int soonest_held_line_ms() {
    int soonest = -1;
    for (const session_record* s = session_list; s != nullptr; s = s->next) {
        int left = held_line_wait_ms(s);
        if (left >= 0 && (soonest < 0 || left < soonest)) soonest = left;
    }
    return soonest;
}

// While the active session's server echoes typed text, the client does not (as with the
// echo switch off); it echoes again once that server stops or another session is active.
static void follow_server_echo() {
    bool server_echoes = active_session != nullptr && telnet_server_echoes(active_session->telnet);
    if (server_echoes && !main_loop_data.echo_off_for_server) {
        settings.input_echo = 0;
        main_loop_data.echo_off_for_server = 1;
    } else if (!server_echoes && main_loop_data.echo_off_for_server) {
        settings.input_echo = 1;
        main_loop_data.echo_off_for_server = 0;
    }
}

// TLS may hold decrypted data that no poll shows (a record is larger than one read), and the
// telnet layer compressed input it has not inflated yet.
static bool data_held() {
    for (const session_record* s = session_list; s != nullptr; s = s->next)
        if (connection_input_held(s)) return true;
    return false;
}

static int wait_for_input(std::vector<pollfd>& fds, bool keyboard_polled) {
    if (key_waiting() || terminal_line_waiting() || data_held()) return poll(fds.data(), fds.size(), 0);
    // Look first; only when nothing is ready does the screen go out, and then the pass sleeps.
    int ready = poll(fds.data(), fds.size(), 0);
    if (ready != 0) return ready;
    auto since_flush = loop_clock::now() - last_flush;
    if (grid.dirty && since_flush < dry_flush_gap) {
        auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(dry_flush_gap - since_flush);
        ready = poll(fds.data(), fds.size(), static_cast<int>(rest.count()) + 1);
        if (ready != 0) return ready;
    }
    connection_flush_all_sends();   // caught up: what the actions sent goes now
    flush_screen();
    int timeout = keyboard_polled || terminal_waits_in_poll() ? -1 : (session_list != nullptr ? headless_socket_wait_ms : 0);
    // A held unfinished line wakes the pass when its wait is over; otherwise no time-out.
    int held = soonest_held_line_ms();
    if (held >= 0 && (timeout < 0 || held < timeout)) timeout = held;
    // So does the soonest timer.
    int timer = timers_wait_ms();
    if (timer >= 0 && (timeout < 0 || timer < timeout)) timeout = timer;
    int reconnect = autoreconnect_wait_ms();
    if (reconnect >= 0 && (timeout < 0 || reconnect < timeout)) timeout = reconnect;
    int network = connection_wait_ms();
    if (network >= 0 && (timeout < 0 || network < timeout)) timeout = network;
    if (timeout == 0) return 0;
    return poll(fds.data(), fds.size(), timeout);
}

static void handle_entered_line() {
    int typed_with_echo = settings.input_echo;
    editor.history_pos = -1;
    char* line = editor.entered_line;
    if (settings.input_echo == 1 && active_session != nullptr && line[0] != '\0' &&
        std::strcmp(line, main_loop_data.last_line) != 0)
        expand_history(line, active_session);
    if (line[0] != '\0') copy_text(main_loop_data.last_line, text_cap, line);
    if (!typed_with_echo) log_hide_sent_lines = 1;
    active_session = run_input_line(line, active_session);
    log_hide_sent_lines = 0;
}

void follow_terminal_size() {
    int cols = 0, rows = 0;
    if (!terminal_take_resize(&cols, &rows)) return;
    screen_layout(cols, rows);
    editor_redraw();
    // Servers that agreed to hear the window size hear the new one.
    for (session_record* s = session_list; s != nullptr; s = s->next) connection_send_window_size(s);
}

void main_loop_pass() {
    check_quit_request();
    // Batch mode ends once its input has and no session is left to watch.
    if (terminal_input_ended() && session_list == nullptr) exit_client(nullptr, 0, false);
    follow_server_echo();
    follow_terminal_size();
    set_cursor(editor.input_col, input_row());

    std::vector<pollfd> fds;
    int key_fd = terminal_input_fd();
    if (key_fd >= 0) fds.push_back({key_fd, POLLIN, 0});
    if (quit_wake_fd() >= 0) fds.push_back({quit_wake_fd(), POLLIN, 0});
    for (session_record* s = session_list; s != nullptr; s = s->next)
        if (s->socket >= 0) fds.push_back({s->socket, POLLIN, 0});
    // Connections under way and sends that wait for room wake the pass too (behind the rest,
    // so a session's read entry is the one found first).
    std::vector<std::pair<int, short>> network_waits;
    connection_add_poll_fds(network_waits);
    for (const auto& [fd, events] : network_waits) fds.push_back({fd, events, 0});

    int ready = wait_for_input(fds, key_fd >= 0);
    // Neither step waits: each goes as far as the sockets let it now.
    connection_push_all_sends();
    advance_connecting_sessions();
    if (ready < 0) {
        if (errno != EINTR) fatal_error("select");
        check_quit_request();
        for (auto& p : fds) p.revents = 0;
    }
    if (quit_wake_fd() >= 0 && descriptor_ready(fds, quit_wake_fd())) {
        drain_quit_wake();
        check_quit_request();
    }
    if (key_fd >= 0 && !fds.empty() && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !key_waiting() &&
        !terminal_line_waiting() && !terminal_input_ended()) {
        // The terminal has gone away: end as on a quit signal rather than spin on it.
        quit_requested = 1;
        check_quit_request();
    }

    if (key_waiting()) {
        char key[3] = {};
        int b = read_key_byte();
        if (b == 0) b = key_extended;
        key[0] = static_cast<char>(b);
        if (b == key_extended && key_waiting()) key[1] = static_cast<char>(read_key_byte());
        if (!run_bound_key(key)) {
            // An unbound keypad key types its character.
            copy_text(key, sizeof key, key_as_typed(key).c_str());
            std::span<const std::string> history;
            if (active_session != nullptr) history = active_session->history;
            // Line mode shows no status rows: an unbound Ctrl-T reads them out.
            if (b == key_read_status && line_mode_on()) status_read();
            else if (edit_key(key, history) == 1) handle_entered_line();
        }
    } else if (terminal_take_line(editor.entered_line)) {
        handle_entered_line();
    }
    // Reading the keys is where the terminal reports a new size.
    follow_terminal_size();

    // What the actions send waits until the client has caught up with the servers, or for at
    // most held_send_wait_ms, so a flood's replies leave a few reads' worth at a time. With
    // keys waiting the reads are short, so each pass, and the typed line, gets through quickly.
    connection_hold_sends();
    std::size_t read_size = key_waiting() ? typing_recv_chunk : recv_chunk;
    // The sessions readable in this pass, in list order. An action run for one of them may
    // end another, so each is looked up in the list again before it is served.
    std::vector<session_record*> readable;
    for (session_record* s = session_list; s != nullptr; s = s->next)
        if (s->socket >= 0 && (descriptor_ready(fds, s->socket) || connection_input_held(s))) readable.push_back(s);
    for (session_record* s : readable)
        if (session_in_list(s) && still_readable(s)) process_server_data(s, read_size);
    // An unfinished line whose wait is over is a prompt, unless its continuation has come
    // meanwhile (the next pass reads it first).
    std::vector<session_record*> due;
    for (session_record* s = session_list; s != nullptr; s = s->next)
        if (held_line_wait_ms(s) == 0) due.push_back(s);
    for (session_record* s : due)
        if (session_in_list(s) && !still_readable(s)) process_held_prompt(s);
    run_due_timers();
    connection_release_sends(held_send_wait_ms);
    reap_broken_sessions();
    run_due_autoreconnects();
    follow_server_echo();

    if (loop_clock::now() - last_flush >= flood_flush_interval) flush_screen();
}

[[noreturn]] void run_main_loop() {
    main_loop_enter();
    for (;;) main_loop_pass();
}

void reset_main_loop() {
    main_loop_data = main_loop_state{};
    last_flush = loop_clock::now();
}
