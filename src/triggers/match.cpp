#include "triggers/match.h"

// Placeholder definitions: replaced by the real module.

int match_literal_run(const char* /*text*/, const char* /*pattern*/) { return 0; }
int match_pattern(const char* /*line*/, const char* /*pattern*/, session_record* /*session*/) { return 0; }
int match_and_capture(const char* /*line*/, const char* /*pattern*/, session_record* /*session*/) { return 0; }
void trigger_actions(const char* /*line*/, session_record* /*session*/, line_source /*source*/) {}
void reset_match() {}
