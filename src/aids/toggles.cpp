#include "aids/toggles.h"

// Placeholder definitions: replaced by the real module.

session_record* cmd_speedwalk(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_togglesubs(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_presub(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_ignore(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_redraw(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
void toggle_verbatim() {}
session_record* cmd_message(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_echo(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_char(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
void cmd_char_in_place(char* /*text*/) {}
