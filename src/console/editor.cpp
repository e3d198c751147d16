#include "console/editor.h"

// Placeholder definitions: replaced by the real module.

editor_state editor;
int edit_key(const char* /*key*/, session_record* /*session*/) { return 0; }
void reset_editor() {}
