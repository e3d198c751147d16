// The split screen over the cell grid: the scrolling output area with its output position,
// the status bar and the drawing attribute. The input row belongs to the line editor.
#include "console/screen.h"

#include <cstring>

#include "console/cells.h"
#include "core/settings.h"
#include "core/text.h"

screen_state screen;

// What "\n\r" leaves for the text in one working buffer.
constexpr std::size_t shown_text_chars = text_cap - 3;

void screen_write_line(const char* text) {
    if (!settings.output_echo) return;
    // Cut an over-long text rather than its line end, so the next line starts on a new row.
    char line[text_cap];
    std::size_t len = std::strlen(text);
    if (len > shown_text_chars) len = shown_text_chars;
    std::memcpy(line, text, len);
    line[len] = '\0';
    append_text(line, sizeof line, "\n\r");
    screen_write(line);
    screen.output_written = 1;
}

void screen_write(const char* text) {
    if (!settings.output_echo) return;
    set_cursor(screen.out_col, screen.out_row);
    draw_text(text);
    screen.output_written = 1;
    screen.out_col = cursor_col();
    screen.out_row = cursor_row();
}

void draw_text(const char* text) {
    unsigned char saved_attr = grid.text_attr;
    int col = cursor_col();
    int row = cursor_row();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != '\0') {
        unsigned char b = *p++;
        if (b == attribute_marker) {
            if (*p == '\0') break;
            grid.text_attr = *p++;
            continue;
        }
        if (b == '\n') {
            ++row;
            continue;
        }
        if (b == '\r') {
            col = 0;
            continue;
        }
        if (col > screen_cols - 1) {
            ++row;
            col = 0;
        }
        // One row of scroll, only when a character is about to land below the area.
        if (row > screen.scroll_bottom && col == 0) {
            scroll_up(0, 0, screen.scroll_bottom, screen_cols - 1, 1, cell{' ', 7});
            row = screen.scroll_bottom;
        }
        write_cell(row, col, b, grid.text_attr);
        ++col;
    }
    set_cursor(col, row);
    grid.text_attr = saved_attr;
}

void redraw_status_line() {
    int saved_col = cursor_col();
    int saved_row = cursor_row();
    unsigned char saved_attr = grid.text_attr;
    int saved_bottom = screen.scroll_bottom;
    screen.scroll_bottom = screen_rows - 1;
    grid.text_attr = 112;
    clear_row(' ', status_row);
    set_cursor(0, status_row);
    draw_text(screen.status_text);
    grid.text_attr = saved_attr;
    set_cursor(saved_col, saved_row);
    screen.scroll_bottom = saved_bottom;
}

int screen_output_cols() { return screen_cols; }
int screen_output_rows() { return status_row; }

void reset_screen() { screen = screen_state{}; }
