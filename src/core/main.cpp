// The program's entry: start-up in its fixed order, then the main loop, which never returns.
#include <new>

#include "core/fatal.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "core/state.h"

int main(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    reset_process_state();
    run_startup(argc, argv);
    run_main_loop();
}
