#include "command/dispatch.h"

// Placeholder definitions: replaced by the real module.

const command_entry command_table[command_count] = {};
session_record* dispatch_command(const char* /*typed*/, const char* /*args*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_nop(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_gag(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_statline(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
