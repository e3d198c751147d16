#pragma once
// The keyboard line editor: one key at a time into input_line on row 24.
#include "core/text.h"
struct session_record;

// Key codes the editor knows (extended keys arrive as 224 and a scan code).
constexpr unsigned char key_extended = 224;
constexpr unsigned char scan_up = 72, scan_down = 80, scan_left = 75, scan_right = 77;
constexpr unsigned char scan_home = 71, scan_end = 79, scan_pgup = 73, scan_pgdn = 81;
constexpr unsigned char scan_insert = 82, scan_delete = 83;

struct editor_state {
    char input_line[text_cap] = {};    // the line being typed
    char entered_line[text_cap] = {};  // the finished line handed to the main loop
    int input_col = 0;                 // cursor column on the input row
    int history_pos = -1;              // history entry shown, -1 for none
};
extern editor_state editor;

// Handles one key (one or two bytes, NUL-terminated); 1 when it finished a line.
int edit_key(const char* key, session_record* session);
// Writes count bytes at the cursor from input_col, wrapping onto column 0 of the input row
// at the right edge; input_col follows.
void editor_write_wrapped(const char* text, std::size_t count);
// Restore the start-up values of this module.
void reset_editor();
