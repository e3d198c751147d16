#pragma once
// #history.
struct session_record;

// #history: the remembered lines, oldest first, each with its number.
session_record* cmd_history(const char* arg, session_record* session);
