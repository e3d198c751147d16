// #reader: the terminal backend does the switch; the message is said in reader mode either
// way (after switching on, before switching off), so the reader hears it.
#include "commands/reader.h"

#include "console/line_mode.h"
#include "console/terminal.h"
#include "triggers/messages.h"

session_record* cmd_reader(const char* /*arg*/, session_record* session) {
    switch (line_mode.kind) {
    case line_mode_kind::batch:
        show_message("#READER MODE NEEDS A TERMINAL.", session);
        break;
    case line_mode_kind::reader:
        show_message("#Reader mode is now OFF.", session);
        terminal_set_line_mode(line_mode_kind::off);
        break;
    case line_mode_kind::off:
        terminal_set_line_mode(line_mode_kind::reader);
        line_mode.colours = 0;
        show_message("#Reader mode is now ON.", session);
        break;
    }
    return session;
}
