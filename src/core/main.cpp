// The program's entry: full-screen mode, start-up in its fixed order, then the main loop,
// which never returns.
#include <new>

#include "console/terminal.h"
#include "core/fatal.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "core/state.h"

int main(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    reset_process_state();
    terminal_open();
    run_startup(argc, argv);
    run_main_loop();
}
