#include "aids/path.h"

// Placeholder definitions: replaced by the real module.

void record_path_move(const char* /*command*/, session_record* /*session*/) {}
void add_path_move(char /*letter*/, session_record* /*session*/) {}
char reverse_direction(char /*letter*/) { return 0; }
session_record* cmd_map(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_mark(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_path(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_return(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_savepath(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_unpath(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
