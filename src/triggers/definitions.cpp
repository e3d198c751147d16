#include "triggers/definitions.h"

// Placeholder definitions: replaced by the real module.

session_record* cmd_action(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_alias(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_unaction(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_unalias(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
