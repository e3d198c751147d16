/*
 * Forwards each line through one replaceable function pointer, shared by all callers.
 */
#include "session/interpreter.h"

static line_runner runner = nullptr;

void set_line_runner(line_runner given) { runner = given; }

session_record* run_commands(const char* line, session_record* current) {
    return runner != nullptr ? runner(line, current) : current;
}
