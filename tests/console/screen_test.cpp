// The split screen: the scroll rule of the output area, the attribute marker and the status
// bar.
#include "console/screen.h"

#include <string>
#include <vector>

#include "console/cells.h"
#include "console/scrollback.h"
#include "base/settings.h"
#include "base/text.h"
#include "support/fixture.h"

namespace {

struct screen_test : client_test {
    // Fill every row of the output area so the next line must scroll.
    void fill_output_area() {
        for (int r = 0; r <= 22; ++r) screen_write_line(("line " + std::to_string(r)).c_str());
    }
};

TEST_F(screen_test, wrap_at_right_edge_scrolls_one_row) {
    screen_write_line("top");
    set_cursor(78, 22);
    draw_text("abc");
    EXPECT_EQ(memory_row_text(21).substr(78), "a" "b");  // row 22 moved up by one
    EXPECT_EQ(memory_row_text(22), "c");
    EXPECT_EQ(cursor_row(), 22);
    EXPECT_EQ(cursor_col(), 1);
    EXPECT_EQ(memory_row_text(0), "");  // "top" scrolled off
}

// The bottom row holds the newest text; each line end since then is a row of scroll once
// the next character comes, so empty lines stay empty rows (here and in the scrollback).
TEST_F(screen_test, every_line_end_at_the_bottom_is_a_row) {
    struct {
        std::vector<const char*> writes;
        std::vector<std::string> bottom_rows;  // rows 22 - n + 1 .. 22
    } cases[] = {
        {{"x\n\r", "\n\r", "y\n\r"}, {"x", "", "y"}},
        {{"x\n\r", "\n\r", "\n\r", "y\n\r"}, {"x", "", "", "y"}},
        {{"x\n\r\n\r"}, {"line 22", "x"}},  // the empty line waits for the next text
        {{"x\n\r\n\r", "y\n\r"}, {"x", "", "y"}},
    };
    for (const auto& c : cases) {
        reset_client();
        fill_output_area();
        for (const char* w : c.writes) screen_write(w);
        auto rows = output_rows();
        std::vector<std::string> bottom(rows.begin() + 23 - static_cast<long>(c.bottom_rows.size()), rows.begin() + 23);
        EXPECT_EQ(bottom, c.bottom_rows) << c.writes.size();
        EXPECT_EQ(screen.out_col, 0);
        EXPECT_EQ(memory_row_text(23), "");
    }
}

// More line ends than the area has rows: every row scrolled off reaches the scrollback.
TEST_F(screen_test, many_empty_lines_reach_the_scrollback) {
    fill_output_area();
    int kept = scrollback_size();
    screen_write("x\n\r");
    for (int i = 0; i < 30; ++i) screen_write_line("");
    screen_write_line("y");
    // x and 30 empty rows above y: the 23 filled rows (x the last) and 8 empty ones scrolled
    // off, 22 empty ones are on the screen.
    EXPECT_EQ(scrollback_size(), kept + 32);
    EXPECT_EQ(scrollback_row_text(kept + 23), "x");
    for (int i = kept + 24; i < kept + 32; ++i) EXPECT_EQ(scrollback_row_text(i), "") << i;
    auto rows = output_rows();
    for (int r = 0; r < 22; ++r) EXPECT_EQ(rows[static_cast<std::size_t>(r)], "") << r;
    EXPECT_EQ(rows[22], "y");
}

TEST_F(screen_test, scroll_fills_the_new_row_with_attribute_7) {
    fill_output_area();
    grid.text_attr = 0x4e;
    set_cursor(0, 23);
    draw_text("z");
    EXPECT_EQ(memory_row_text(22), "z");
    EXPECT_EQ(memory_attr(22, 0), 0x4e);
    for (int c = 1; c < screen_cols(); ++c) {
        EXPECT_EQ(memory_char(22, c), ' ') << c;
        EXPECT_EQ(memory_attr(22, c), 7) << c;
    }
}

TEST_F(screen_test, line_feed_without_return_lands_on_the_status_row) {
    fill_output_area();
    std::string before = memory_row_text(0);
    set_cursor(0, 22);
    draw_text("ab\ncd");
    EXPECT_EQ(memory_row_text(22).substr(0, 2), "ab");
    EXPECT_EQ(memory_row_text(23), "  cd");
    EXPECT_EQ(memory_row_text(0), before);  // no scroll
}

TEST_F(screen_test, attribute_marker_colours_and_is_restored) {
    grid.text_attr = 7;
    draw_text("\x01\x0cRED\x01\x07x");
    EXPECT_EQ(memory_row_text(0), "REDx");
    for (int c = 0; c < 3; ++c) EXPECT_EQ(memory_attr(0, c), 12) << c;
    EXPECT_EQ(memory_attr(0, 3), 7);
    EXPECT_EQ(grid.text_attr, 7);

    grid.text_attr = 3;
    set_cursor(0, 1);
    draw_text("\x01\x1fon");
    EXPECT_EQ(memory_attr(1, 0), 0x1f);
    EXPECT_EQ(grid.text_attr, 3);  // a marker lasts only for its own call
}

TEST_F(screen_test, lone_marker_at_the_end_stops_the_text) {
    draw_text("ab\x01");
    EXPECT_EQ(memory_row_text(0), "ab");
    EXPECT_EQ(cursor_col(), 2);
    EXPECT_EQ(memory_attr(0, 2), 7);
}

TEST_F(screen_test, control_bytes_other_than_cr_lf_are_drawn_as_glyphs) {
    draw_text("\x1b[1m\x07\x7f");
    EXPECT_EQ(memory_row_text(0), "←[1m•⌂");
    EXPECT_EQ(grid.pending_bells, 0);
}

TEST_F(screen_test, over_long_line_keeps_its_line_end) {
    std::string text(1100, 'q');
    screen_write_line(text.c_str());
    // 1021 characters fill 12 rows and 61 columns; the line end still follows them.
    EXPECT_EQ(screen.out_col, 0);
    EXPECT_EQ(screen.out_row, 13);
    EXPECT_EQ(memory_row_text(12), std::string(61, 'q'));
}

TEST_F(screen_test, status_line_is_a_grey_bar_and_restores_the_drawing_state) {
    copy_text(screen.status_text, sizeof screen.status_text, "HP 10");
    grid.text_attr = 0x1e;
    set_cursor(5, 7);
    redraw_status_line();
    EXPECT_EQ(memory_row_text(23), "HP 10");
    for (int c = 0; c < screen_cols(); ++c) EXPECT_EQ(memory_attr(23, c), 112) << c;
    EXPECT_EQ(cursor_row(), 7);
    EXPECT_EQ(cursor_col(), 5);
    EXPECT_EQ(grid.text_attr, 0x1e);
    EXPECT_EQ(screen.scroll_bottom, 22);
}

}  // namespace

// Word wrapping: a long line goes on at the next row from its last blank before the edge
// (the blank is left out); a longer word, or wrapping off, cuts at the edge.
TEST_F(screen_test, word_wrap_breaks_at_the_last_blank_before_the_edge) {
    const std::string a75(75, 'a'), x100(100, 'x'), w80(80, 'w');
    struct {
        bool wrap;
        std::string prompt;   // drawn first, without a line end
        std::string line;
        std::vector<std::string> rows;
    } cases[] = {
        {false, "", a75 + " bbbbbbbbbb", {a75 + " bbbb", "bbbbbb"}},
        {true, "", a75 + " bbbbbbbbbb", {a75, "bbbbbbbbbb"}},
        {true, "", a75 + " bb cc dddddd", {a75 + " bb", "cc dddddd"}},
        {true, "", x100, {std::string(80, 'x'), std::string(20, 'x')}},
        {true, "", "go " + x100, {"go", std::string(80, 'x'), std::string(20, 'x')}},
        {true, "", w80 + " next", {w80, "next"}},                    // the blank at the edge is the break
        {true, "", w80 + "  next", {w80, " next"}},
        {true, "", "short line", {"short line"}},
        {true, "> ", std::string(70, 'p') + " qqqqqqqqqq", {"> " + std::string(70, 'p'), "qqqqqqqqqq"}},
        {true, "", std::string(74, 'e') + " \u65e5\u672c\u8a9e", {std::string(74, 'e'), "\u65e5\u672c\u8a9e"}},
        {true, "", std::string(70, 'e') + " \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 z",
         {std::string(70, 'e'), "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 z"}},
        {true, "", " " + std::string(85, 'y'), {" " + std::string(79, 'y'), std::string(6, 'y')}},
    };
    for (const auto& c : cases) {
        reset_client();
        settings.word_wrap = c.wrap;
        if (!c.prompt.empty()) screen_write(c.prompt.c_str());
        screen_write_line(c.line.c_str());
        screen_write_line("after");
        std::vector<std::string> rows;
        for (std::size_t r = 0; r < c.rows.size(); ++r) rows.push_back(memory_row_text(static_cast<int>(r)));
        EXPECT_EQ(rows, c.rows) << c.line;
        EXPECT_EQ(memory_row_text(static_cast<int>(c.rows.size())), "after") << c.line;
    }
}

TEST_F(screen_test, word_wrap_keeps_each_character_in_its_style) {
    settings.word_wrap = 1;
    const std::string line = std::string(75, 'a') + " red b";
    style_runs runs;
    text_style red;
    red.fg = palette_colour(1);
    style_push(runs, 0, text_style{});
    style_push(runs, 76, red);
    style_push(runs, 79, text_style{});
    screen_write_styled_line(line.c_str(), runs);
    EXPECT_EQ(memory_row_text(0), std::string(75, 'a') + " red");
    EXPECT_EQ(memory_row_text(1), "b");
    EXPECT_EQ(grid_row(0)[76].style, red);
    EXPECT_EQ(grid_row(0)[78].style, red);
    EXPECT_EQ(grid_row(1)[0].style, text_style{});
    // A styled word past the edge moves whole, in its style.
    reset_client();
    settings.word_wrap = 1;
    const std::string second = std::string(78, 'a') + " red";
    style_runs more;
    style_push(more, 0, text_style{});
    style_push(more, 79, red);
    screen_write_styled_line(second.c_str(), more);
    EXPECT_EQ(memory_row_text(1), "red");
    EXPECT_EQ(grid_row(1)[0].style, red);
    EXPECT_EQ(grid_row(1)[2].style, red);
}
