#pragma once
// The keyboard line editor: one key at a time into input_line, shown on the input row with
// a cursor that moves inside the line. The row scrolls sideways to keep the cursor in view.
#include <cstddef>
#include <span>
#include <string>

#include "base/text.h"

struct editor_state {
    char input_line[text_cap] = {};    // the line being typed, UTF-8
    char entered_line[text_cap] = {};  // the finished line handed to the main loop
    int input_col = 0;                 // cursor column on the input row
    std::size_t cursor = 0;            // byte offset of the cursor in input_line
    std::size_t view_start = 0;        // byte offset of the first character shown on the row
    char pending[4] = {};              // the first bytes of a UTF-8 character still arriving
    int pending_len = 0;
    int history_pos = -1;              // history entry shown, -1 for none
};
extern editor_state editor;

// Handles one key (one or two bytes, NUL-terminated); 1 when it finished a line. Up and
// Down recall from history (entry 0 newest, an empty text a missing entry; empty when
// there is no session).
int edit_key(const char* key, std::span<const std::string> history);
// Replaces the line with text (cut to the line bound), cursor at its end, row redrawn.
void editor_set_line(const char* text);
// Inserts text at the cursor as far as the line bound allows (never cutting a character);
// false when some of it did not fit.
bool editor_insert(const char* text, std::size_t count);
// Draws the visible part of the line on the input row and puts the cursor in it.
void editor_redraw();
// Restore the start-up values of this module.
void reset_editor();
