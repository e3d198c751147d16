#pragma once
// The trigger pattern language (^ anchor, %0-%9 captures, no backtracking) and firing
// the first matching action of a session for a line.
struct session_record;

// Where a line came from: captures of server text are inserted into commands as text only.
enum class line_source { client, server };

// How deeply actions may fire actions from their own commands before the chain is stopped.
constexpr int action_nesting_max = 16;

// Length of the pattern's literal run at pattern if text begins with it, else -1.
int match_literal_run(const char* text, const char* pattern);
// 1 when the pattern (after variable substitution) matches the line; sets the capture spans.
int match_pattern(const char* line, const char* pattern, session_record* session);
// As match_pattern; on a match the captured texts go into arg_slots.
int match_and_capture(const char* line, const char* pattern, session_record* session);
// Runs the first action (in key order) whose pattern matches; the password-prompt check.
void trigger_actions(const char* line, session_record* session, line_source source = line_source::client);
// Clears the nesting depth.
void reset_match();
