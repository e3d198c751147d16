#include "files/help.h"

// Placeholder definitions: replaced by the real module.

session_record* cmd_help(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
