// The one ending with status 0: every session torn down, the farewell on the client's screen,
// then the terminal restored and the farewell repeated where the shell will still show it.
#include "command/shutdown.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/sessions.h"
#include "console/cells.h"
#include "console/terminal.h"
#include "net/connection.h"
#include "session/output.h"
#include "session/session.h"

// Line mode writes the farewell once, as plain lines: it has no screen to clear.
[[noreturn]] static void exit_line_mode(const char* const* farewell_lines, int line_count) {
    for (int i = 0; i < line_count; ++i) {
        std::string line = farewell_lines[i];
        while (!line.empty() && (line.front() == '\n' || line.front() == '\r')) line.erase(0, 1);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        line += '\n';
        line_mode_add(line.data(), line.size(), nullptr, 7);
    }
    terminal_flush();
    terminal_close();
    std::fflush(nullptr);
    std::_Exit(0);
}

[[noreturn]] void exit_client(const char* const* farewell_lines, int line_count, bool through_output_area) {
    // A last command typed before #end still reaches its game, unless its server stops reading.
    connection_send_before_end(end_send_wait_ms);
    for (session_record* s = session_list; s != nullptr;) {
        session_record* next = s->next;
        end_session(s, nullptr);   // quitting: no disconnect hook runs
        s = next;
    }
    active_session = nullptr;
    if (line_mode_on()) exit_line_mode(farewell_lines, line_count);
    clear_screen();
    for (int i = 0; i < line_count; ++i) {
        if (through_output_area) show_line(farewell_lines[i], nullptr);
        else tty_write(farewell_lines[i]);
    }
    terminal_flush();
    terminal_close();
    for (int i = 0; i < line_count; ++i) {
        const char* line = farewell_lines[i];
        std::fputs(line, stdout);
        std::size_t len = std::strlen(line);
        if (len == 0 || (line[len - 1] != '\n' && line[len - 1] != '\r')) std::fputc('\n', stdout);
        else if (line[len - 1] == '\r' && (len < 2 || line[len - 2] != '\n')) std::fputc('\n', stdout);
    }
    // Everything that must be written is (logs closed with their sessions, the terminal
    // restored): end without freeing, one by one, the thousands of definitions and caches a
    // big collection of triggers holds.
    std::fflush(nullptr);
    std::_Exit(0);
}
