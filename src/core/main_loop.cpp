#include "core/main_loop.h"

// Placeholder definitions: replaced by the real module.

main_loop_state main_loop_data;
void main_loop_enter() {}
void main_loop_pass() {}
[[noreturn]] void run_main_loop() { for (;;) {} }
void reset_main_loop() {}
