#pragma once
// Highlights: colouring the first occurrence of matched text in a line's style runs.
#include <optional>

#include "core/styled.h"

struct session_record;

session_record* cmd_highlight(const char* arg, session_record* session);
session_record* cmd_unhighlight(const char* arg, session_record* session);
// Gives the highlighted text of the line its attribute's style in the runs.
void apply_highlights(const char* line, style_runs& runs, session_record* session);
// The attribute byte of a colour word (a number or a keyword), or none.
std::optional<unsigned char> highlight_attribute(const char* colour);
