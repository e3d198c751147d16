#include "triggers/substitutes.h"

// Placeholder definitions: replaced by the real module.

session_record* cmd_substitute(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_unsubstitute(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_antisubstitute(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_unantisubstitute(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
int is_antisubstituted(const char* /*line*/, session_record* /*session*/) { return 0; }
void apply_substitutes(char* /*line*/, session_record* /*session*/) {}
