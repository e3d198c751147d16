#pragma once
// The input line parser: every line the client acts on goes through run_input_line, and
// send_command is the one road by which a parsed command reaches a server.
#include "base/text.h"
struct session_record;

// How deep run_input_line may be re-entered (aliases calling aliases, repeats, #if, the
// session form...) before the whole line is abandoned with one message.
constexpr int input_nesting_max = 64;
// Shown once per line that ran into input_nesting_max.
constexpr const char* nesting_message = "#ALIAS NESTING TOO DEEP - STOPPED.";
// How many times one line may re-enter run_input_line in all (aliases that each call two
// others, nested repeats) before it is abandoned: depth alone does not bound the breadth.
constexpr long input_line_calls_max = 100000;
// Shown once per line that ran into input_line_calls_max.
constexpr const char* line_budget_message = "#TOO MANY COMMANDS FROM ONE LINE - STOPPED.";

// Parses and runs one line for current; returns the session current afterwards.
session_record* run_input_line(const char* line, session_record* current);
// Runs line as a line of its own (a line of a command file): it gets the whole command
// budget whatever the line that started it has used, and a limit it runs into stops it
// alone; *stopped is then the message shown for that, else null.
session_record* run_input_line_alone(const char* line, session_record* current, const char** stopped);
// Sends "command arguments" to the session's server (path, log); no session: the message.
void send_command(const char* command, const char* arguments, session_record* session);
// True while a line that hit the nesting limit is being abandoned (every level returns).
bool input_line_abandoned();
// Empties the argument slots and the nesting depth.
void reset_parser();
