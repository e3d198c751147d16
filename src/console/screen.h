#pragma once
// The split screen: output area rows 0-22 that scroll, status line row 23, input row 24.
// Owns the output position and the status text; the drawing attribute is the grid's.
#include "core/styled_text.h"

constexpr int input_row = 24;
constexpr int status_row = 23;
// The status text holds at most 79 characters.
constexpr int status_text_cap = 80;
// Byte that makes the next byte of a drawn text the new attribute.
constexpr unsigned char attribute_marker = 1;

struct screen_state {
    int scroll_bottom = 22;          // last row of the scrolling area
    int out_col = 0, out_row = 0;    // where the next output-area text starts
    int output_written = 0;          // something was drawn since last cleared
    char status_text[status_text_cap] = {};
};
extern screen_state screen;

// Shows text + "\n\r" in the output area when output_echo is 1 (the text is cut, never
// its line end).
void screen_write_line(const char* text);
// As screen_write_line, each byte of the text in the style of its run.
void screen_write_styled_line(const char* text, const style_runs& runs);
// Draws raw text at the output position (nothing while output_echo is 0).
void screen_write(const char* text);
// As screen_write, each byte of the text in the style of its run.
void screen_write_styled(const char* text, const style_runs& runs);
// Draws text at the hardware cursor with the attribute marker and the one-row scroll rule.
void draw_text(const char* text);
// As draw_text, each byte in the style of its run (markers still set an attribute).
void draw_styled_text(const char* text, const style_runs& runs);
// Repaints row 23: a bar of attribute 112 with status_text at its left.
void redraw_status_line();
// The size of the output area in cells (80 x 23 on an 80 x 25 terminal).
int screen_output_cols();
int screen_output_rows();
// Restore the start-up values of this module.
void reset_screen();
