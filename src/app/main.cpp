// The program's entry: the command line (--help and --version answer on the normal terminal
// and end), then full-screen or line mode, start-up in its fixed order and the main loop, which
// never returns.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/scrollback.h"
#include "console/terminal.h"
#include "base/fatal.h"
#include "app/main_loop.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/state.h"

int main(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    startup_options options = options_parse(argc, argv);
    int early_status = options_answer_early(options);
    if (early_status >= 0) return early_status;
    // A replay file that cannot be read ends the client before anything is shown.
    int replay_fd = -1;
    if (options.replay_file) {
        replay_fd = ::open(options.replay_file->c_str(), O_RDONLY | O_CLOEXEC);
        if (replay_fd < 0) {
            std::fprintf(stderr, "gorven: cannot read '%s': %s\n", options.replay_file->c_str(), std::strerror(errno));
            return 1;
        }
    }
    reset_process_state();
    if (options.reader) line_mode.kind = line_mode_kind::reader;
    if (options.batch) {
        line_mode.kind = line_mode_kind::batch;
        // Nothing pages back through batch mode's lines: it keeps no scrollback unless
        // #scrollback asks for one.
        scrollback_set_limit(0);
    }
    line_mode.colours = options.ansi ? 1 : 0;
    terminal_open();
    follow_terminal_size();  // the banner is drawn on a screen of the terminal's size
    run_startup(options, replay_fd);
    run_main_loop();
}
