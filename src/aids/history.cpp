#include "aids/history.h"

// Placeholder definitions: replaced by the real module.

void expand_history(char* /*line*/, session_record* /*session*/) {}
void record_history(const char* /*line*/, session_record* /*session*/) {}
session_record* cmd_history(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
