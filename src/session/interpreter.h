#pragma once
// The interpreter as the session's features reach it: a trigger, a timer, a hook or a bound
// key runs its commands as a typed line through the parser, which the top of the program
// hands over at start-up; so those features run commands without including the interpreter.
struct session_record;

using line_runner = session_record* (*)(const char* line, session_record* current);

// The parser's entry for typed lines (run_input_line); set by the state reset.
void set_line_runner(line_runner runner);
// Runs the line for current as a typed line is run; returns the session current afterwards
// (current itself while no runner is set).
session_record* run_commands(const char* line, session_record* current);
