// The split screen over the cell grid: the scrolling output area with its output position,
// the status bar and the drawing attribute. The input row belongs to the line editor.
#include "console/screen.h"

#include <cstring>

#include "console/cells.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"

screen_state screen;

// What "\n\r" leaves for the text in one working buffer.
constexpr std::size_t shown_text_chars = text_cap - 3;

static void draw_with_runs(const char* text, const style_runs* runs);
static void write_text(const char* text, const style_runs* runs);

// Cuts an over-long text rather than its line end, so the next line starts on a new row.
static void write_line(const char* text, const style_runs* runs) {
    if (!settings.output_echo) return;
    char line[text_cap];
    std::size_t len = utf8_safe_cut(text, std::strlen(text), shown_text_chars);
    std::memcpy(line, text, len);
    line[len] = '\0';
    append_text(line, sizeof line, "\n\r");
    set_cursor(screen.out_col, screen.out_row);
    draw_with_runs(line, runs);
    screen.output_written = 1;
    screen.out_col = cursor_col();
    screen.out_row = cursor_row();
}

void screen_write_line(const char* text) { write_line(text, nullptr); }

void screen_write_styled_line(const char* text, const style_runs& runs) { write_line(text, &runs); }

void screen_write(const char* text) { write_text(text, nullptr); }

void screen_write_styled(const char* text, const style_runs& runs) { write_text(text, &runs); }

static void write_text(const char* text, const style_runs* runs) {
    if (!settings.output_echo) return;
    set_cursor(screen.out_col, screen.out_row);
    draw_with_runs(text, runs);
    screen.output_written = 1;
    screen.out_col = cursor_col();
    screen.out_row = cursor_row();
}

// Draws text at the cursor. Without runs every character takes text_attr (or the attribute
// a marker set); with runs each byte takes its run's style until a marker sets another.
static void draw_with_runs(const char* text, const style_runs* runs) {
    unsigned char saved_attr = grid.text_attr;
    text_style style = style_from_pc_attribute(grid.text_attr);
    std::size_t next_run = 0;
    int col = cursor_col();
    int row = cursor_row();
    const std::size_t len = std::strlen(text);
    std::size_t i = 0;
    while (i < len) {
        while (runs && next_run < runs->size() && (*runs)[next_run].start <= i) style = (*runs)[next_run++].style;
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == attribute_marker) {
            if (i + 1 >= len) break;
            grid.text_attr = static_cast<unsigned char>(text[i + 1]);
            style = style_from_pc_attribute(grid.text_attr);
            i += 2;
            continue;
        }
        if (b == '\n' || b == '\r') {
            if (b == '\n') ++row;
            else col = 0;
            ++i;
            continue;
        }
        char32_t ch;
        i += static_cast<std::size_t>(decode_client_char(text + i, len - i, &ch));
        int width = char_width(ch);
        if (width == 0) {
            // A combining mark joins the character drawn before it on this row.
            if (col > 0 && row <= screen.scroll_bottom) add_cell_mark(row, col - 1, ch);
            continue;
        }
        // A wide character never splits across rows.
        if (col + width > screen_cols) {
            ++row;
            col = 0;
        }
        // One row of scroll, only when a character is about to land below the area.
        if (row > screen.scroll_bottom && col == 0) {
            scroll_up(0, 0, screen.scroll_bottom, screen_cols - 1, 1, pc_cell(U' ', 7));
            row = screen.scroll_bottom;
        }
        write_styled_cell(row, col, ch, width, style);
        col += width;
    }
    set_cursor(col, row);
    grid.text_attr = saved_attr;
}

void draw_text(const char* text) { draw_with_runs(text, nullptr); }

void draw_styled_text(const char* text, const style_runs& runs) { draw_with_runs(text, &runs); }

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
