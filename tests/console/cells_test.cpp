// The cell grid's teletype writes: the standard output of the line editor and the farewell.
#include "console/cells.h"

#include <vector>

#include "console/screen.h"
#include "console/scrollback.h"
#include "support/fixture.h"

namespace {

struct cells_test : client_test {};

TEST_F(cells_test, teletype_controls_move_the_cursor) {
    set_cursor(0, 5);
    tty_write("abc\bX\rZ\n\rq");
    EXPECT_EQ(memory_row_text(5), "ZbX");
    EXPECT_EQ(memory_row_text(6), "q");
    EXPECT_EQ(cursor_row(), 6);
    EXPECT_EQ(cursor_col(), 1);
}

TEST_F(cells_test, teletype_keeps_the_cell_colour_and_counts_bells) {
    write_cell(2, 0, 'o', 0x1f);
    set_cursor(0, 2);
    tty_write("n\a");
    EXPECT_EQ(memory_char(2, 0), 'n');
    EXPECT_EQ(memory_attr(2, 0), 0x1f);
    EXPECT_EQ(grid.pending_bells, 1);
    EXPECT_EQ(cursor_col(), 1);
}

TEST_F(cells_test, teletype_wraps_and_scrolls_the_whole_screen_at_the_bottom) {
    write_cell(0, 0, 'T', 7);
    write_cell(24, 0, 'B', 7);
    set_cursor(79, 24);
    tty_write("yz");
    EXPECT_EQ(memory_row_text(0), "");       // row 0 scrolled away
    EXPECT_EQ(memory_row_text(23).substr(0, 1), "B");
    EXPECT_EQ(memory_char(23, 79), 'y');
    EXPECT_EQ(memory_row_text(24), "z");
    EXPECT_EQ(cursor_row(), 24);
}

TEST_F(cells_test, backspace_stops_at_column_zero) {
    set_cursor(0, 24);
    tty_write("\b\bk");
    EXPECT_EQ(memory_row_text(24), "k");
}

TEST_F(cells_test, scroll_up_moves_only_the_rectangle) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) write_cell(r, c, static_cast<unsigned char>('a' + r), 7);
    scroll_up(0, 1, 2, 2, 1, pc_cell(U'.', 9));
    EXPECT_EQ(memory_row_text(0), "abba");
    EXPECT_EQ(memory_row_text(1), "bccb");
    EXPECT_EQ(memory_row_text(2), "c..c");
    EXPECT_EQ(memory_row_text(3), "dddd");
    EXPECT_EQ(memory_attr(2, 1), 9);
}

TEST_F(cells_test, writes_off_the_grid_are_ignored) {
    write_cell(25, 0, 'x', 7);
    write_cell(0, 80, 'x', 7);
    write_cell(-1, -1, 'x', 7);
    for (int r = 0; r < screen_rows(); ++r) EXPECT_EQ(memory_row_text(r), "") << r;
    clear_row('#', 30);
    EXPECT_EQ(memory_row_text(24), "");
}

}  // namespace

namespace {

TEST_F(cells_test, wide_characters_take_two_cells_and_never_split) {
    struct { int col; const char* text; int row; int shown_at; int cursor; } cases[] = {
        {0, "中a", 3, 0, 3},
        {78, "中", 3, 78, 80},           // fits exactly in the last two columns
        {79, "中", 4, 0, 2},             // would not fit: drawn whole on the next row
        {0, "e\xcc\x81x", 3, 0, 2},      // a combining mark joins its character
    };
    for (const auto& c : cases) {
        reset_client();
        set_cursor(c.col, 3);
        draw_text(c.text);
        EXPECT_EQ(memory_row_text(c.row), std::string(static_cast<std::size_t>(c.shown_at), ' ') + c.text) << c.text;
        EXPECT_EQ(cursor_col(), c.cursor) << c.text;
    }
}

TEST_F(cells_test, overwriting_half_a_wide_character_blanks_the_other_half) {
    for (int half : {0, 1}) {
        reset_client();
        set_cursor(4, 2);
        draw_text("中");
        write_cell(2, 4 + half, 'x', 7);
        EXPECT_EQ(memory_row_text(2), half == 0 ? "    x" : "     x") << half;
    }
}

}  // namespace

namespace {

// A cell keeps up to three combining marks over its character, on the screen and in the
// scrollback; a fourth replaces the third.
TEST_F(cells_test, a_cell_keeps_three_combining_marks) {
    struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"e\u0301x", "e\u0301x"},
        {"\u0e2e\u0e31\u0e48\u0e19", "\u0e2e\u0e31\u0e48\u0e19"},  // Thai: a vowel and a tone mark over one letter
        {"a\u0300\u0301\u0302b", "a\u0300\u0301\u0302b"},
        {"a\u0300\u0301\u0302\u0303b", "a\u0300\u0301\u0303b"},
        {"\u4e2d\u0301\u0302z", "\u4e2d\u0301\u0302z"},  // over a wide character
    };
    for (const auto& c : cases) {
        reset_client();
        screen_write_line(c.text);
        EXPECT_EQ(memory_row_text(0), c.shown) << c.text;
        // Scrolled off the top, the row keeps its marks.
        for (int r = 0; r < screen_output_rows(); ++r) screen_write_line("x");
        ASSERT_GE(scrollback_size(), 1);
        EXPECT_EQ(scrollback_row_text(0), c.shown) << c.text;
        std::vector<cell> cells(static_cast<std::size_t>(screen_cols()));
        scrollback_row_cells(0, cells.data(), screen_cols());
        EXPECT_EQ(cells_text(cells.data(), screen_cols()), c.shown) << c.text;
    }
}

}  // namespace
