// The program's entry: the command line (--help and --version answer on the normal terminal
// and end), then full-screen mode, start-up in its fixed order and the main loop, which
// never returns.
#include <new>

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
    reset_process_state();
    terminal_open();
    follow_terminal_size();  // the banner is drawn on a screen of the terminal's size
    run_startup(options);
    run_main_loop();
}
