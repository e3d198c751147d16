#include "triggers/highlights.h"

// Placeholder definitions: replaced by the real module.

session_record* cmd_highlight(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_unhighlight(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
void apply_highlights(char* /*line*/, session_record* /*session*/) {}
std::optional<unsigned char> highlight_attribute(const char* /*colour*/) { return {}; }
