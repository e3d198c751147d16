#pragma once
// The keyboard line editor: one key at a time into input_line on row 24.
#include <span>
#include <string>

#include "core/text.h"

struct editor_state {
    char input_line[text_cap] = {};    // the line being typed
    char entered_line[text_cap] = {};  // the finished line handed to the main loop
    int input_col = 0;                 // cursor column on the input row
    int history_pos = -1;              // history entry shown, -1 for none
};
extern editor_state editor;

// Handles one key (one or two bytes, NUL-terminated); 1 when it finished a line. Up and
// Down recall from history (entry 0 newest, an empty text a missing entry; empty when
// there is no session).
int edit_key(const char* key, std::span<const std::string> history);
// Restore the start-up values of this module.
void reset_editor();
