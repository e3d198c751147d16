#include "console/screen.h"

// Placeholder definitions: replaced by the real module.

screen_state screen;
void show_line(const char* /*text*/, session_record* /*session*/) {}
void show_message(const char* /*text*/, session_record* /*session*/) {}
void screen_write(const char* /*text*/) {}
void draw_text(const char* /*text*/) {}
void redraw_status_line() {}
void reset_screen() {}
