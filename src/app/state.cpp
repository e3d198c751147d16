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
#include "net/session.h"
#include "net/socket.h"
#include "triggers/actions.h"
#include "triggers/definitions.h"
#include "timers/timers.h"
#include "triggers/known_lines.h"

void reset_process_state() {
    set_fatal_hooks(terminal_close, sock_errno);
    reset_sessions();
    reset_connection();
    reset_settings();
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
