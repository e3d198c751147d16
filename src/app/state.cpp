/*
 * Puts the subsystems back to their start-up values in one fixed sequence and joins modules
 * through function pointers: the fatal-error hooks, the runner of input lines and the source of
 * terminal facts for telnet. Each module's own reset function does its part, so a new module with
 * state needs its call added here. The quit action is set on the way, through reset_startup, while
 * run_startup only installs the signals, so this call belongs before run_startup.
 */
#include "app/state.h"

#include "commands/scrollback.h"
#include "aids/ticker.h"
#include "command/parser.h"
#include "commands/reconnect.h"
#include "console/cells.h"
#include "console/completion.h"
#include "console/scrollback.h"
#include "console/editor.h"
#include "console/line_mode.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "base/fatal.h"
#include "base/links.h"
#include "app/main_loop.h"
#include "base/settings.h"
#include "app/startup.h"
#include "command/command_file.h"
#include "files/log.h"
#include "hooks/hooks.h"
#include "gamedata/gamedata.h"
#include "aids/status_area.h"
#include "commands/gamedata.h"
#include "keys/bindings.h"
#include "lists/list.h"
#include "net/connection.h"
#include "session/interpreter.h"
#include "session/session.h"
#include "net/socket.h"
#include "triggers/actions.h"
#include "triggers/definitions.h"
#include "timers/timers.h"
#include "triggers/known_lines.h"

// What the servers are told about the terminal: the output area, the terminal's kind and
// colours, and whether a screen reader reads it, as they are at the moment of asking.
static telnet_client_facts terminal_facts() {
    telnet_client_facts facts;
    facts.cols = screen_output_cols();
    facts.rows = screen_output_rows();
    facts.terminal_kind = terminal_kind_name();
    int colors = terminal_color_count();
    // One count decides three levels: 8 gives ansi and vt100, 256 adds colors_256, and below 8 all
    // three are false. Direct colour is asked for separately.
    facts.ansi = colors >= 8;
    facts.vt100 = colors >= 8;  // the same terminals draw the VT100 attributes the colour codes use
    facts.utf8 = terminal_utf8();
    facts.colors_256 = colors >= 256;
    facts.true_color = terminal_direct_color();
    facts.screen_reader = line_mode.kind == line_mode_kind::reader;
    return facts;
}

void reset_process_state() {
    set_fatal_hooks(terminal_close, sock_errno);
    set_line_runner(run_input_line);
    reset_sessions();
    reset_connection();
    // Stores the function, not a result, so no size or colour is read here, before reset_screen
    // has run.
    connection_terminal_facts = terminal_facts;
    reset_settings();
    // Also empties home_dir, which stays empty until run_startup copies HOME again.
    reset_startup();
    reset_scrollback();
    reset_cells();
    reset_screen();
    reset_line_mode();
    reset_editor();
    reset_completions();
    reset_main_loop();
    reset_common_lists();
    reset_parser();
    reset_definitions_made();
    reset_actions();
    reset_known_lines();
    reset_ticker();
    reset_scrollback_commands();
    reset_command_files();
    reset_timers();
    reset_hooks();
    reset_reconnects();
    reset_logs();
    reset_links();
    reset_gamedata();
    reset_status_area();
    reset_status_drawing();
    reset_bindings();
}
