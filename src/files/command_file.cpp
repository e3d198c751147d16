#include "files/command_file.h"

// Placeholder definitions: replaced by the real module.

session_record* read_command_file(const char* /*path*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_read(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_write(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_writesession(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
void reset_command_files() {}
