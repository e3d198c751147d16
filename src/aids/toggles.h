#pragma once
// The processing switches, #message, #echo and #char.
struct session_record;

session_record* cmd_speedwalk(const char* arg, session_record* session);
session_record* cmd_togglesubs(const char* arg, session_record* session);
session_record* cmd_presub(const char* arg, session_record* session);
session_record* cmd_ignore(const char* arg, session_record* session);
session_record* cmd_redraw(const char* arg, session_record* session);
// Flips verbatim mode (called by the parser for the #verbatim line).
void toggle_verbatim();
session_record* cmd_message(const char* arg, session_record* session);
session_record* cmd_echo(const char* arg, session_record* session);
session_record* cmd_char(const char* arg, session_record* session);
// #char on a writable text: the taken argument is written back over text itself.
void cmd_char_in_place(char* text);
