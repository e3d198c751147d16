// The small commands that fit nowhere else: showing text, loops, commands for all sessions,
// the shell escape, the ways out of a session and of the client, and a few jokes.
#include "commands/small_commands.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aids/shell_command.h"
#include "command/arguments.h"
#include "command/parser.h"
#include "command/scan.h"
#include "command/sessions.h"
#include "expand/slots.h"
#include "expand/substitute.h"
#include "commands/reconnect.h"
#include "console/cells.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "command/shutdown.h"
#include "base/text.h"
#include "base/utf8.h"
#include "net/connection.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/messages.h"

const char* const end_farewell_lines[farewell_line_count] = {
    "GORVEN suffers from bloodlack, and the lack of a beating heart...",
    "GORVEN is dead! R.I.P.",
    "Your blood freezes as you hear GORVEN's death cry.",
};

using shell_clock_point = std::chrono::steady_clock::time_point;
static shell_clock_point shell_clock_now() { return std::chrono::steady_clock::now(); }
constexpr auto shell_flush_interval = std::chrono::milliseconds(33);

// The counter of #loop is one unsigned byte.
constexpr int loop_counter_min = 0;
constexpr int loop_counter_max = 255;
constexpr int boss_line_count = 50;

// One "%d" of scanf: blanks, a sign and digits; a number beyond an int stops at its limit.
static bool read_number(const char* text, const char** end, int* value) {
    char* stop = nullptr;
    long number = std::strtol(text, &stop, 10);
    if (stop == text) return false;
    if (number > INT_MAX) number = INT_MAX;
    if (number < INT_MIN) number = INT_MIN;
    *value = static_cast<int>(number);
    *end = stop;
    return true;
}

// The two comma-separated numbers of a #loop range ("%d,%d").
static bool read_range(const char* text, int* from, int* to) {
    const char* p = text;
    if (!read_number(p, &p, from) || *p != ',') return false;
    return read_number(p + 1, &p, to);
}

static int clamp_counter(int value) {
    if (value < loop_counter_min) return loop_counter_min;
    if (value > loop_counter_max) return loop_counter_max;
    return value;
}

session_record* cmd_showme(const char* arg, session_record* session) {
    std::string text = take_arg(arg, 1);
    char shown[text_cap];
    substitute_args_and_variables(text.c_str(), shown, session);
    show_line(shown, session);
    return session;
}

session_record* cmd_loop(const char* arg, session_record* session) {
    const char* rest = nullptr;
    std::string range = take_arg(arg, 0, &rest);
    std::string commands = take_arg(rest, 1);
    int from = 0;
    int to = 0;
    if (!read_range(range.c_str(), &from, &to)) {
        show_line("#Wrong number of arguments in #loop", session);
        return session;
    }
    int step = from < to ? 1 : -1;
    // A range that never touches 0..255 has no value the counter could take.
    if ((step > 0 && (to < loop_counter_min || from > loop_counter_max)) ||
        (step < 0 && (from < loop_counter_min || to > loop_counter_max)))
        return session;
    int first = clamp_counter(from);
    int last = clamp_counter(to);
    for (int counter = first;; counter += step) {
        format_text(arg_slots[0], sizeof arg_slots[0], "%d", counter);
        char line[text_cap];
        substitute_args(commands.c_str(), line);
        run_input_line(line, session);
        // A pass that ended the loop's own session leaves nothing to run the rest for.
        if (counter == last || (session != nullptr && !session_in_list(session))) break;
    }
    return session;
}

session_record* cmd_all(const char* arg, session_record* session) {
    if (session_list == nullptr) {
        show_message("BUT THERE ISN'T ANY SESSION AT ALL!", session);
        return session;
    }
    std::string command = take_arg(arg, 1);
    // The sessions as they are now; one that a command ends on the way is skipped.
    std::vector<session_record*> targets;
    for (session_record* s = session_list; s != nullptr; s = s->next) targets.push_back(s);
    for (session_record* s : targets)
        if (session_in_list(s)) run_input_line(command.c_str(), s);
    if (session != nullptr && !session_in_list(session)) return activate_first_session();
    return session;
}

// The output of a #system command on its way into the output area: whole UTF-8 characters
// only, a line feed as a new line, tabs as blanks to the next stop of eight; the attribute
// marker and NUL, which would change or cut what is drawn, are shown as '?'.
struct shell_output_writer {
    std::string held;  // the first bytes of a character whose rest has not come yet
    shell_clock_point last_flush = shell_clock_now();

    void write(const char* bytes, std::size_t count) {
        std::string text;
        text.reserve(count + count / 4);
        held.append(bytes, count);
        std::size_t whole = held.size();
        // Keep back a character cut at the end of this piece.
        for (std::size_t back = 1; back <= 3 && back <= held.size(); ++back)
            if (utf8_incomplete(held.data() + held.size() - back, back)) whole = held.size() - back;
        int col = screen.out_col;
        for (std::size_t i = 0; i < whole; ++i) {
            char c = held[i];
            if (c == '\n') {
                text += "\n\r";
                col = 0;
            } else if (c == '\r') {
                text += c;
                col = 0;
            } else if (c == '\t') {
                do text += ' '; while (++col % 8 != 0);
            } else {
                text += (c == '\0' || c == static_cast<char>(attribute_marker)) ? '?' : c;
                if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++col;
            }
        }
        held.erase(0, whole);
        screen_write(text.c_str());
        // The player watches the output come: the screen goes out at most every 1/30 s.
        if (shell_clock_now() - last_flush >= shell_flush_interval) {
            terminal_flush();
            last_flush = shell_clock_now();
        }
    }
};

session_record* cmd_system(const char* arg, session_record* session) {
    std::string command = take_arg(arg, 1);
    if (command.empty()) {
        show_line("#Execute what command?", session);
    } else {
        show_line("^#Ok executing shell command.", session);
        terminal_flush();
        connection_flush_all_sends();   // the command may run for long: what was sent goes first
        shell_output_writer writer;
        shell_end end = run_shell_command(command.c_str(), [&](const char* bytes, std::size_t count) {
            writer.write(bytes, count);
        });
        if (!writer.held.empty()) writer.write("?", 1);
        // The closing message starts a row of its own.
        if (screen.out_col != 0) screen_write("\n\r");
        if (end == shell_end::capped) show_line("#Output cut: the command was stopped.", session);
        show_line("!#Ok command executed.", session);
    }
    redraw_status_line();
    return session;
}

session_record* cmd_zap(const char* /*arg*/, session_record* session) {
    // With no session left, a reconnect that waits is what #zap stops, not the client.
    if (session == nullptr && stop_autoreconnects()) return session;
    show_message("#ZZZZZZZAAAAAAAAPPPP!!!!!!!!! LET'S GET OUTTA HERE!!!!!!!!", session);
    if (session == nullptr) return cmd_end("end", nullptr);
    end_session(session, "zapped");
    return activate_first_session();
}

session_record* cmd_end(const char* word, session_record* session) {
    if (std::strcmp(word, "end") != 0) {
        show_message("#You have to write #end - No less, to end!", session);
        return session;
    }
    exit_client(end_farewell_lines, farewell_line_count, true);
}

session_record* cmd_bell(const char* /*arg*/, session_record* session) {
    tty_write("\a");
    return session;
}

session_record* cmd_boss(const char* /*arg*/, session_record* session) {
    for (int node = 0; node < boss_line_count; ++node) {
        char text[text_cap];
        format_text(text, sizeof text, "in-order traverse of tree starting from node %d resulted in %d red nodes\n",
                    node, boss_line_count - node);
        show_line(text, nullptr);
    }
    wait_for_key();
    return session;
}

session_record* cmd_wizlist(const char* /*arg*/, session_record* session) {
    static const char* const credits[] = {
        "==========================================================================",
        "  GORVEN++ : a console client for playing MUDs, many worlds at once.",
        "  Sessions, aliases, actions, substitutes, gags and highlights.",
        "",
        "  History with ! references, path tracking with #return and #savepath,",
        "  speedwalks, a tick counter, #loop, #if and #math, and session logs.",
        "  Command files keep your definitions from one evening to the next.\n\r",
        "\n\r  Written by a small team of MUD players who wanted one client",
        "  that stays out of the way and does exactly what it is told.",
        "--------------------------------------------------------------------------",
        "  Thanks to every player who ever typed #end - no less - to leave.",
        "==========================================================================",
    };
    for (const char* line : credits) show_line(line, session);
    redraw_status_line();
    return session;
}

session_record* cmd_version(const char* /*arg*/, session_record* session) {
    show_line("#You are using gorven++ for OS/2 0.99\n\r", nullptr);
    redraw_status_line();
    return session;
}

session_record* cmd_nop(const char* /*arg*/, session_record* session) { return session; }

session_record* cmd_statline(const char* arg, session_record* session) {
    std::string text;
    for (const char* p = arg; *p != '\0' && text.size() < status_text_cap - 1; ++p)
        if (*p != '\r' && *p != '\n') text += *p;
    copy_text(screen.status_text, sizeof screen.status_text, text.c_str());
    if (session != nullptr && session == active_session) redraw_status_line();
    return session;
}
