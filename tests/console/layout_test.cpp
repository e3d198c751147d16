// The screen laid out to the terminal's size: where the rows go, what a resize keeps, and
// the rows it hands to the scrollback and takes back.
#include <string>
#include <vector>

#include "console/cells.h"
#include "console/screen.h"
#include "console/scrollback.h"
#include "support/fixture.h"

namespace {

struct layout_test : client_test {};

std::vector<std::string> area_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < screen_output_rows(); ++r) rows.push_back(memory_row_text(r));
    return rows;
}

void show_numbered(int from, int to) {
    for (int i = from; i <= to; ++i) screen_write_line(("line " + std::to_string(i)).c_str());
}

TEST_F(layout_test, sizes_give_the_rows_and_the_wrap_width) {
    struct {
        int cols, rows;        // asked for
        int width, height;     // the grid laid out
        int status, input;
    } cases[] = {
        {80, 25, 80, 25, 23, 24},
        {120, 40, 120, 40, 38, 39},
        {100, 30, 100, 30, 28, 29},
        {20, 5, min_screen_cols, min_screen_rows, min_screen_rows - 2, min_screen_rows - 1},
    };
    for (const auto& c : cases) {
        reset_client();
        screen_layout(60, 20);  // from another size, so every case lays the screen out
        screen_layout(c.cols, c.rows);
        EXPECT_EQ(screen_cols(), c.width) << c.cols;
        EXPECT_EQ(screen_rows(), c.height) << c.cols;
        EXPECT_EQ(status_row(), c.status) << c.cols;
        EXPECT_EQ(input_row(), c.input) << c.cols;
        EXPECT_EQ(screen_output_rows(), c.status) << c.cols;
        EXPECT_EQ(screen.scroll_bottom, c.status - 1) << c.cols;
        EXPECT_EQ(memory_attr(c.status, c.width - 1), 112) << c.cols;  // the bar spans the row
        // A line one character longer than the row wraps at the right edge.
        screen_write_line(std::string(static_cast<std::size_t>(c.width) + 1, 'w').c_str());
        EXPECT_EQ(memory_row_text(0), std::string(static_cast<std::size_t>(c.width), 'w')) << c.cols;
        EXPECT_EQ(memory_row_text(1), "w") << c.cols;
    }
}

TEST_F(layout_test, shrinking_and_growing_back_gives_the_same_rows) {
    show_numbered(1, 30);
    screen_write_line(std::string(80, 'x').c_str());
    const std::vector<std::string> before = area_rows();
    const int kept_before = scrollback_size();

    screen_layout(50, 15);
    // The newest rows stay, cut at the new width; the oldest went to the scrollback.
    EXPECT_EQ(memory_row_text(12), std::string(50, 'x'));
    EXPECT_EQ(memory_row_text(11), "line 30");
    EXPECT_EQ(scrollback_size(), kept_before + 10);
    EXPECT_EQ(screen.out_row, 13);

    screen_layout(80, 25);
    EXPECT_EQ(area_rows(), before);
    EXPECT_EQ(scrollback_size(), kept_before);
    EXPECT_EQ(screen.out_row, 23);
    // Text goes on below, as if nothing had happened.
    screen_write_line("next");
    EXPECT_EQ(memory_row_text(22), "next");
    EXPECT_EQ(memory_row_text(21), std::string(80, 'x'));
}

TEST_F(layout_test, a_taller_screen_brings_kept_rows_back_above_the_text) {
    show_numbered(1, 40);  // lines 1-17 scrolled off
    screen_layout(80, 30);
    EXPECT_EQ(memory_row_text(0), "line 13");
    EXPECT_EQ(memory_row_text(27), "line 40");
    EXPECT_EQ(scrollback_size(), 12);
    // An area that never filled has nothing kept and gains blank rows below its text.
    reset_client();
    show_numbered(1, 3);
    screen_layout(80, 40);
    EXPECT_EQ(memory_row_text(0), "line 1");
    EXPECT_EQ(memory_row_text(3), "");
    EXPECT_EQ(screen.out_row, 3);
}

TEST_F(layout_test, scrolling_turns_the_rows_round_without_moving_cells) {
    show_numbered(0, 22);
    const cell* second = grid_row(1);
    show_numbered(23, 23);
    EXPECT_EQ(grid_row(0), second);
    EXPECT_EQ(memory_row_text(0), "line 1");
    EXPECT_EQ(memory_row_text(22), "line 23");
}

}  // namespace
