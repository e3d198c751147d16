#include "triggers/variables.h"

// Placeholder definitions: replaced by the real module.

session_record* cmd_variable(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_unvariable(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
