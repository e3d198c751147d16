#pragma once
// Line mode: the grid stays the model, and each line shown in its output area is also
// written once as a line of text, never redrawn (for a screen reader, or for a pipe or file
// without a terminal). In reader mode the input row is kept below the last line: cleared
// before a new line, written again after it. This module builds the bytes; the backend
// writes them out.
#include <cstddef>
#include <string>
#include <vector>

#include "base/styled.h"

struct cell;

enum class line_mode_kind { off, reader, batch };

struct line_mode_state {
    line_mode_kind kind = line_mode_kind::off;
    int colours = 0;                 // 1: lines carry SGR colour codes (#ansi, --ansi)
    std::string out;                 // bytes not yet written to the terminal or pipe
    std::string partial;             // formatted text shown without its line end yet (a prompt)
    std::string shown_input;         // reader: the input line as the terminal's last line shows it
    int shown_input_cols = 0;        // ... the columns it takes
    int shown_input_cursor = 0;      // ... and the cursor's column on it
    std::vector<std::string> status_said;  // what was said last of the status line, then of each status row
    int input_cursor = 0;            // the cursor's column on the input row (the editor sets it)
    std::size_t last_line_start = 0; // where in out the last line written begins ...
    std::size_t last_line_end = 0;   // ... and ends (equal: none waiting to be taken back)
    std::size_t last_text_start = 0; // ... and where its text begins (after the input line's clearing)
    std::string last_said_before;    // what of that line an earlier line said already (a prompt it continues)
    std::string written_last;        // the whole text of the last line the terminal got at a flush
    std::string continues;           // a line the terminal has, which the next line continues
    unsigned long long kept_mark = 0; // the screen's mark of a line that may go on (a prompt) ...
    std::string kept_text;           // ... and the whole text said of it
};
extern line_mode_state line_mode;

// True in reader or batch mode.
bool line_mode_on();
// Takes output-area text (len bytes, the attribute marker allowed, runs may be null, attr
// the attribute it starts in); each line end ("\n") writes a line, text after the last one
// waits for the rest of its line.
void line_mode_add(const char* text, std::size_t len, const style_runs* runs, unsigned char attr);
// The text of one line as the terminal is to get it: UTF-8, control characters as their
// code-page-437 glyphs, no escape codes, or with colours SGR codes for its styles (the
// attribute marker sets one; the line ends in the default style). No line end is added.
std::string line_mode_format(const char* text, std::size_t len, const style_runs* runs, unsigned char attr,
                             bool colours);
// Ends the waiting text as a line of its own (a prompt the screen shows without a line end).
void line_mode_end_partial();
// Reader: brings the terminal's input line up to the given row (count cells, the cursor at
// column cursor_col): only what changed is written where it can be (a typed character at
// the end is just that character).
void line_mode_show_input(const cell* row, int count, int cursor_col);
// What a flush shows: a waiting prompt ends as a line, then (reader) the input line with
// the cursor at input_cursor.
void line_mode_frame(const cell* input_row, int count);
// The key that asks for the status line and rows to be read out (Ctrl-T).
constexpr unsigned char key_read_status = 20;
// Writes "Status line: text" when the text differs from the one said last (a redraw of the
// same text says nothing; an emptied one neither).
void line_mode_announce_status(const char* text);
// The same for row index (from 0) of the status area: "Status row 1: text".
void line_mode_announce_area_row(int index, const char* text);
// The line just said (the screen's line of that mark) may go on: its text is kept, so a
// longer form of it says only what it adds even when other lines came between.
void line_mode_keep_last_line(unsigned long long mark);
// The screen draws a longer form of its line of that mark (a prompt that went on), taken
// back when taken (nothing drawn since) or drawn again below: a line still waiting in out is
// dropped when taken; one written stays written, and the next line, when it begins with
// what was said, says only what it adds (nothing when it adds nothing), so no text is said
// twice.
void line_mode_take_back_line(unsigned long long mark, bool taken);
// Hands over what is to be written and empties it.
std::string line_mode_take_output();
// Restore the start-up values of this module.
void reset_line_mode();
