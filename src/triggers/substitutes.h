#pragma once
// Substitutes, gags and antisubstitutes: the commands and the line step.
#include "base/styled.h"

struct session_record;

session_record* cmd_substitute(const char* arg, session_record* session);
session_record* cmd_unsubstitute(const char* arg, session_record* session);
session_record* cmd_antisubstitute(const char* arg, session_record* session);
session_record* cmd_unantisubstitute(const char* arg, session_record* session);
// 1 when some antisubstitute of the session (or the common ones) matches the line.
int is_antisubstituted(const char* line, session_record* session);
// Applies every matching substitute in key order to the text_cap line buffer; a gag empties it.
// A replaced line's runs become one run in the style the old line started in. True when a
// substitute replaced the line (even by the same text).
bool apply_substitutes(char* line, style_runs& runs, session_record* session);
// The same for a line in the default style.
void apply_substitutes(char* line, session_record* session);
