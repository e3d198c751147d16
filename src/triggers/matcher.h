#pragma once
// The trigger pattern language: literal text, a leading ^ anchor and the %0-%9 captures,
// matched left to right with one forward search per literal run (no backtracking). A
// pattern written /expression/ is a regular expression instead (triggers/regex.h).
#include <cstddef>
#include <string>

struct session_record;

// Length of the pattern's literal run at pattern if text begins with it, else -1.
int match_literal_run(const char* text, const char* pattern);
// 1 when the pattern (after variable substitution) matches the line; sets the capture spans.
int match_pattern(const char* line, const char* pattern, session_record* session);
// As match_pattern; on a match the captured texts go into arg_slots.
int match_and_capture(const char* line, const char* pattern, session_record* session);

// 1 when the already substituted pattern matches line (len bytes); sets the capture spans.
int match_substituted(const char* line, std::size_t len, const char* pattern);
// The pattern key with its variables substituted for the session (or the globals).
void substitute_pattern(const char* key, std::string& out, session_record* session);
// Length of the literal run starting at p (up to the end or the next %digit marker).
std::size_t pattern_run_length(const char* p);
// Forgets the capture spans of the last match.
void reset_matcher();
