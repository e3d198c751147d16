#pragma once
// Per-session history of typed lines with ! references. The entries live in the session
// record; the line editor browses them with Up and Down.
struct session_record;

// Replaces a leading history reference in line (a text_cap buffer) and records the result.
// An expansion that would not fit the buffer is cut at 1023 characters.
void expand_history(char* line, session_record* session);
// Puts a copy of line in front of the history; the oldest entry drops out. An empty line
// (which the history could not tell from a missing entry) is not recorded.
void record_history(const char* line, session_record* session);
