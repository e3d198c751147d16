/*
 * Puts the client's process-wide state back to a known start and drives it as a test needs: typing
 * lines, reading screen rows, and stepping connections and sends to their end. The two finish
 * functions share one loop shape: look through the session list, compare the clock with a
 * deadline, wait briefly in poll, then advance the network. The active session carries over from
 * one call to the next until a reset.
 */
#include "support/fixture.h"

#include "command/parser.h"
#include "console/cells.h"
#include "console/headless.h"
#include "app/state.h"
#include "command/sessions.h"
#include "net/connection.h"
#include "session/session.h"

#include <poll.h>

#include <chrono>
#include <string>
#include <utility>

void reset_client() {
    reset_process_state();
    reset_headless();
}

void client_test::SetUp() { reset_client(); }
void client_test::TearDown() { reset_client(); }

std::vector<std::string> output_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r <= 22; ++r) rows.push_back(memory_row_text(r));
    return rows;
}

std::vector<std::string> shown_lines() {
    std::vector<std::string> lines;
    for (const auto& row : output_rows())
        if (!row.empty()) lines.push_back(row);
    return lines;
}

void type_line(const std::string& line) {
    // The parser's result becomes the active session, so this line decides where the next typed
    // line goes.
    active_session = run_input_line(line.c_str(), active_session);
}

static bool any_session(bool (*busy)(const session_record*)) {
    for (const session_record* s = session_list; s != nullptr; s = s->next)
        if (busy(s)) return true;
    return false;
}

// Waits (at most 20 ms) for what the connections and sends under way wait for.
static void wait_for_network() {
    // With nothing to watch, poll just sleeps its 20 ms, which keeps the calling loops from
    // spinning.
    std::vector<std::pair<int, short>> wanted;
    connection_add_poll_fds(wanted);
    std::vector<pollfd> fds;
    for (const auto& [fd, events] : wanted) fds.push_back({fd, events, 0});
    poll(fds.data(), fds.size(), 20);
}

bool finish_connecting(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto connecting = [](const session_record* s) { return s->connecting != nullptr; };
    while (any_session(connecting)) {
        // The clock is checked only while a session is still connecting, so connecting that
        // completes during the last wait still counts as success.
        if (std::chrono::steady_clock::now() > deadline) return false;
        wait_for_network();
        advance_connecting_sessions();
    }
    return true;
}

session_record* connect_session(const char* host, const char* port, const char* name) {
    std::string address = std::string(host) + " " + port;
    open_session(name, address.c_str(), active_session);
    if (!finish_connecting()) return nullptr;
    return find_session(name);
}

bool finish_sends(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // A broken session is left out, as bytes still queued on it could otherwise hold the loop
    // until the deadline.
    auto waiting = [](const session_record* s) { return connection_sends_waiting(s) && !s->broken; };
    while (any_session(waiting)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        wait_for_network();
        connection_push_all_sends();
    }
    return true;
}
