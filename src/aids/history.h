#pragma once
// Per-session history of typed lines with ! references.
struct session_record;

// Replaces a leading history reference in line (a text_cap buffer) and records the result.
void expand_history(char* line, session_record* session);
// Puts a copy of line in front of the history; the oldest entry drops out.
void record_history(const char* line, session_record* session);

session_record* cmd_history(const char* arg, session_record* session);
