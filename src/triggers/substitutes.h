#pragma once
// Substitutes, gags and antisubstitutes: the line step (their commands are
// commands/definitions).
#include "base/styled.h"

struct session_record;

// 1 when some antisubstitute of the session (or the common ones) matches the line.
int is_antisubstituted(const char* line, session_record* session);
// Applies every matching substitute in key order to the text_cap line buffer; a gag empties it.
// A replaced line's runs become one run in the style the old line started in. True when a
// substitute replaced the line (even by the same text).
bool apply_substitutes(char* line, style_runs& runs, session_record* session);
// The same for a line in the default style.
void apply_substitutes(char* line, session_record* session);
