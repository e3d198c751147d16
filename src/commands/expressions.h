#pragma once
// #if and #math.
struct session_record;

// #if {condition} {commands}: runs the commands when the condition is not 0.
session_record* cmd_if(const char* arg, session_record* session);
// #math {variable} {expression}: stores the value (0 after an error) in the variable.
session_record* cmd_math(const char* arg, session_record* session);
