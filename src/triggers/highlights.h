#pragma once
// Highlights: colouring the first occurrence of matched text with attribute markers.
#include <optional>
struct session_record;

session_record* cmd_highlight(const char* arg, session_record* session);
session_record* cmd_unhighlight(const char* arg, session_record* session);
// Wraps highlighted text of the text_cap line buffer in attribute markers.
void apply_highlights(char* line, session_record* session);
// The attribute byte of a colour word (a number or a keyword), or none.
std::optional<unsigned char> highlight_attribute(const char* colour);
