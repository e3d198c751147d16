#pragma once
// The split screen over the whole grid: the output area (every row but the last two) that
// scrolls, the status row and the input row below it (rows 23 and 24 at 80 x 25). Owns the
// output position, the status text and what the scrollback view puts on screen; the drawing
// attribute is the grid's.
#include <string>

#include "base/styled.h"

struct cell;
// The status text holds at most 79 characters.
constexpr int status_text_cap = 80;
// Byte that makes the next byte of a drawn text the new attribute.
constexpr unsigned char attribute_marker = 1;
// Black on light grey: the status bar.
constexpr unsigned char status_attribute = 112;

// The most rows the status area above the status row may take.
constexpr int status_area_max_rows = 4;

struct screen_state {
    int scroll_bottom = 22;          // last row of the scrolling area (status row - 1 - area_rows)
    int area_rows = 0;               // rows of the status area, between the output and the status row
    int out_col = 0, out_row = 0;    // where the next output-area text starts
    int output_written = 0;          // something was drawn since last cleared
    char status_text[status_text_cap] = {};
};
extern screen_state screen;

// Whether a flood's lines may be held back from the grid until it is looked at (on unless a
// test draws every line, to compare).
extern bool screen_holds_lines;
// Shows text + "\n\r" in the output area when output_echo is 1 (the text is cut, never
// its line end).
void screen_write_line(const char* text);
// As screen_write_line, each byte of the text in the style of its run.
void screen_write_styled_line(const char* text, const style_runs& runs);
// The same for a text of length bytes (its strlen); printable: the caller found it all
// printable ASCII, so it is not looked through again.
void screen_write_styled_line(const char* text, std::size_t length, const style_runs& runs, bool printable = false);
// The mark of the line screen_write_line or screen_write_styled_line drew last (0 when it
// drew nothing, or its start has scrolled off the top).
unsigned long long screen_last_line_mark();
// When the line of that mark is still the last thing drawn in the output area (nothing
// drawn, scrolled or cleared since), its cells are cleared and the output position goes back
// to its start, so a longer form of it is drawn in its place; false (nothing changes) else.
bool screen_take_back_line(unsigned long long mark);
// The line of that mark, drawn last, may go on (a prompt that stays open): line mode keeps
// what it said of it, so a longer form drawn later says only what it adds.
void screen_keep_open_line(unsigned long long mark);
// Draws raw text at the output position (nothing while output_echo is 0).
void screen_write(const char* text);
// As screen_write, each byte of the text in the style of its run.
void screen_write_styled(const char* text, const style_runs& runs);
// Draws text at the hardware cursor with the attribute marker and the one-row scroll rule.
void draw_text(const char* text);
// As draw_text, each byte in the style of its run (markers still set an attribute).
void draw_styled_text(const char* text, const style_runs& runs);
// Repaints the status row: a bar of status_attribute with status_text at its left.
void redraw_status_line();
// The rows of the status line and the input line (the grid's last two).
int status_row();
int input_row();
// The size of the output area in cells (80 x 23 on an 80 x 25 terminal without a status area).
int screen_output_cols();
int screen_output_rows();
// Gives the status area count rows (0 to status_area_max_rows) above the status row: the
// output area gives them up (its oldest rows go to the scrollback) or gets them back (from
// it); the area's rows are left blank for the caller to draw.
void screen_set_area_rows(int count);
// Draws text on row index (from 0) of the status area, in the plain attribute, cut to the
// width; control bytes show as blanks.
void screen_draw_area_row(int index, const char* text);
// Lays the screen out for a terminal of cols x rows (never below the grid's minimum): the
// output rows are kept, cut or padded, not reflowed; when the area gets shorter its oldest
// rows go to the scrollback, when it gets taller they come back from it; the status row is
// redrawn (the caller redraws the input row). The view returns to the live screen.
void screen_layout(int cols, int rows);
// What screen row r shows: the grid, or over the output area the rows the scrollback view
// is on (the searched row marked), a divider and below it the split (the newest rows of the
// live text), and on the status row a note of how far back it is. The cells stay valid
// until the next call.
const cell* screen_shown_row(int r);
std::string screen_shown_row_text(int r);
// The rows of the live split under a scrolled-back view (a quarter of the output area, at
// least 3; 0 while the view is live).
int screen_split_rows();
// While the view is scrolled back, a message of the client's (drawn on the live screen
// too) is shown at the left of the status row until the view moves or returns.
void screen_note_message(const char* text);
// Moves the view back (rows > 0) or forward through the scrollback; a page is most of the
// output area.
void screen_scroll_view(int rows);
int screen_page_rows();
// Back to the live screen.
void screen_view_live();
// Brings the newest kept row holding text that lies before from (a kept row index; the
// newest row when from is past them) into the middle of the view and marks it. The index
// found, or -1 (the view unchanged).
int screen_search_back(const char* text, int from);
// Restore the start-up values of this module.
void reset_screen();
