// Start-up in its fixed order, the quit handler and the alarm thread. The signals themselves
// (a flag and a wake-up pipe) are base/signals; the quit handler is where they end.
#include "app/startup.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "aids/replay.h"
#include "aids/ticker.h"
#include "console/cells.h"
#include "command/dispatch.h"
#include "command/parser.h"
#include "console/completion.h"
#include "console/editor.h"
#include "console/line_mode.h"
#include "console/screen.h"
#include "base/fatal.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/signals.h"
#include "command/shutdown.h"
#include "command/command_file.h"
#include "lists/list.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/messages.h"

startup_state startup;

static const char* const farewell_lines[] = {
    "\n\rYour fireball hits GORVEN with full force, causing an immediate death.\n\r",
    "GORVEN is dead! R.I.P.\n\r",
    "Your blood freezes as you hear GORVEN's death cry.\n\r",
};

// The ten banner lines: a double-ruled box 50 columns wide.
static const char* const banner_text[] = {
    "            G O R V E N + + for OS/2            ",
    "               version  1.0 beta                ",
    "                                                ",
    "   A client for MUDs: many game sessions at     ",
    "   once, each with its own aliases, actions,    ",
    "   substitutes, highlights and variables.       ",
    "   Speedwalk, path return, history and ticks.   ",
    "   Type #help for the commands, #end to quit.   ",
};
constexpr int banner_inner = 48;

// The body runs once: nothing arms the alarm, so it normally ends at once.
static void alarm_thread_body() {
    if (startup.alarm_count != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        --startup.alarm_count;
        if (startup.alarm_callback != nullptr) startup.alarm_callback(startup.alarm_count);
    }
}

// Line mode's banner is one line: a reader reads no boxes.
constexpr const char* one_line_banner = "GORVEN++ version 1.0 beta. Type #help for the commands, #end to quit.";

static void show_banner() {
    if (line_mode_on()) {
        show_line(one_line_banner, nullptr);
        return;
    }
    char line[text_cap];
    std::string rule;
    for (int i = 0; i < banner_inner; ++i) rule += "═";
    format_text(line, sizeof line, "╒%s╕", rule.c_str());
    show_line(line, nullptr);
    for (const char* text : banner_text) {
        format_text(line, sizeof line, "│%-48.48s│", text);
        show_line(line, nullptr);
    }
    format_text(line, sizeof line, "╘%s╛", rule.c_str());
    show_line(line, nullptr);
}

// The start-up file: HOME's, else the one in the user's configuration folder. A path that
// does not fit a working buffer is never cut into the name of some other file: with no
// usable path the start-up file counts as one that cannot be opened.
static void read_startup_file(const char* home) {
    std::string path = paths_startup_file(home);
    if (path.empty()) {
        show_message("#ERROR - COULDN'T OPEN THAT FILE.", nullptr);
        redraw_status_line();
        active_session = nullptr;
        return;
    }
    active_session = read_command_file(path.c_str(), nullptr);
}

void run_startup(const startup_options& options, int replay_fd) {
    screen.output_written = 0;
    load_completions(paths_data_file("tab.txt").c_str());
    for (const command_entry& entry : command_table) completion_commands.emplace_back(entry.keyword);
    editor.input_line[0] = '\0';
    editor.history_pos = -1;
    clear_screen();
    show_banner();

    // No socket library to start here; a write to a closed connection must come back as an
    // error from send instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    open_quit_wake();
    if (!install_quit_signal(SIGTERM)) fatal_error("signal SIGTERM");
    if (!install_quit_signal(SIGINT)) fatal_error("signal SIGINT");
    // Ctrl-\ would otherwise dump core and leave the terminal in the client's modes.
    if (!install_quit_signal(SIGQUIT)) fatal_error("signal SIGQUIT");

    std::thread alarm(alarm_thread_body);
    alarm.detach();

    ticker.tick_start = std::time(nullptr);
    reset_common_lists();
    for (int& on : settings.message_switches) on = 1;

    startup.home_dir[0] = '\0';
    const char* home = std::getenv("HOME");
    if (home != nullptr && !copy_text(startup.home_dir, text_cap, home)) startup.home_dir[0] = '\0';

    if (options.verbose) settings.verbose_read = 1;
    if (options.file)
        active_session = read_command_file(options.file->c_str(), nullptr);
    else
        read_startup_file(home);
    for (const auto& line : options.execute_lines) active_session = run_input_line(line.c_str(), active_session);
    // The replay starts with every definition in place, so its session copies them all.
    if (replay_fd >= 0) {
        session_record* replay = replay_start(replay_fd, options.replay_file->c_str(), options.replay_speed);
        if (replay != nullptr) active_session = replay;
    }
}

[[noreturn]] void quit_handler() {
    exit_client(farewell_lines, 3, false);
}

void reset_startup() {
    reset_signals();
    set_quit_action(quit_handler);
    startup = startup_state{};
}
