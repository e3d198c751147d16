#include "aids/small_commands.h"

// Placeholder definitions: replaced by the real module.

session_record* cmd_showme(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_loop(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_all(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_system(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_zap(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_end(const char* /*word*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_bell(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_boss(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_wizlist(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_version(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
