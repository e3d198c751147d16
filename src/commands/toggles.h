#pragma once
// The processing switches, #message, #echo and #char.
struct session_record;

// Each switch flips its setting and says what it is now.
session_record* cmd_speedwalk(const char* arg, session_record* session);
session_record* cmd_togglesubs(const char* arg, session_record* session);
session_record* cmd_presub(const char* arg, session_record* session);
session_record* cmd_ignore(const char* arg, session_record* session);
session_record* cmd_redraw(const char* arg, session_record* session);
session_record* cmd_ansi(const char* arg, session_record* session);
// #charset: sets how the session reads its server's bytes, or shows it.
session_record* cmd_charset(const char* arg, session_record* session);
// Flips verbatim mode (called by the parser for the #verbatim line).
void toggle_verbatim();
// #message: flips the confirmations of the kind the argument abbreviates.
session_record* cmd_message(const char* arg, session_record* session);
// #echo: ON / OFF (optionally "silent"), the state alone, or any other text shown as typed.
session_record* cmd_echo(const char* arg, session_record* session);
// #char: a punctuation character becomes the command character.
session_record* cmd_char(const char* arg, session_record* session);
// #char on a writable text: the taken argument is written back over text itself.
void cmd_char_in_place(char* text);
