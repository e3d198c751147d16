#pragma once
// The only scheduler: keys, typed lines and readable sessions, one pass at a time.
#include "base/text.h"

struct main_loop_state {
    char last_line[text_cap] = {};  // last non-empty entered line, keeps repeats out of history
    int echo_off_for_server = 0;    // input_echo was turned off because the active server echoes
};
extern main_loop_state main_loop_data;

// Empties the input line; called once before the first pass.
void main_loop_enter();
// When the terminal took a new size: lays the screen out again and redraws the input row.
void follow_terminal_size();
// One pass of the loop; waits in poll only when nothing is ready.
void main_loop_pass();
// for (;;) main_loop_pass();
[[noreturn]] void run_main_loop();
// Restore the start-up values of this module.
void reset_main_loop();
