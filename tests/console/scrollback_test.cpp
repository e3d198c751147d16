// The scrollback: rows scrolled off the top kept whole and compact, the view that pages
// through them and stays put while text arrives, and the search that marks a row.
#include "console/scrollback.h"

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "commands/scrollback.h"
#include "console/cells.h"
#include "console/editor.h"
#include "console/headless.h"
#include "console/screen.h"
#include "base/style.h"
#include "session/output.h"
#include "support/fixture.h"

namespace {

struct scrollback_test : client_test {};

const std::string pgup = "\xe0\x49", pgdn = "\xe0\x51", end = "\xe0\x4f";
const std::string shift_up = "\xe0\x8d", shift_down = "\xe0\x91";

void show_numbered(int from, int to) {
    for (int i = from; i <= to; ++i) screen_write_line(("line " + std::to_string(i)).c_str());
}

std::vector<std::string> shown_area() {
    std::vector<std::string> rows;
    for (int r = 0; r < screen_output_rows(); ++r) rows.push_back(screen_shown_row_text(r));
    return rows;
}

void press(const std::string& key) { edit_key(key.c_str(), {}); }

TEST_F(scrollback_test, rows_leaving_the_top_are_kept_with_their_cells) {
    // A coloured word, a wide character with a combining mark after it, a coloured bar of blanks.
    screen_write_line("plain \x01\x0cred\x01\x07 \xe4\xb8\xad" "e\xcc\x81 end");
    screen_write_line("\x01\x47          ");
    std::vector<cell> first(grid_row(0), grid_row(0) + screen_cols());
    std::vector<cell> second(grid_row(1), grid_row(1) + screen_cols());
    show_numbered(1, 21);
    ASSERT_EQ(scrollback_size(), 0);
    show_numbered(22, 23);
    ASSERT_EQ(scrollback_size(), 2);
    std::vector<cell> back(static_cast<std::size_t>(screen_cols()));
    scrollback_row_cells(0, back.data(), screen_cols());
    EXPECT_EQ(back, first);
    scrollback_row_cells(1, back.data(), screen_cols());
    EXPECT_EQ(back, second);
    EXPECT_EQ(scrollback_row_text(0), "plain red \xe4\xb8\xad" "e\xcc\x81 end");
}

TEST_F(scrollback_test, the_limit_drops_the_oldest_rows_and_zero_keeps_none) {
    scrollback_set_limit(5);
    show_numbered(1, 40);  // 17 rows scrolled off
    ASSERT_EQ(scrollback_size(), 5);
    EXPECT_EQ(scrollback_row_text(0), "line 13");
    EXPECT_EQ(scrollback_row_text(4), "line 17");
    scrollback_set_limit(2);
    EXPECT_EQ(scrollback_row_text(0), "line 16");
    scrollback_set_limit(0);
    show_numbered(41, 45);
    EXPECT_EQ(scrollback_size(), 0);
}

TEST_F(scrollback_test, paging_back_holds_the_view_while_text_arrives) {
    show_numbered(1, 100);  // 77 kept, lines 78-100 live
    press(pgup);
    // A page is most of the area: 21 rows back, the top row shows line 57; under a divider
    // the bottom quarter (5 of 23 rows) shows the live text.
    EXPECT_EQ(screen_shown_row_text(0), "line 57");
    EXPECT_EQ(screen_shown_row_text(16), "line 73");
    EXPECT_EQ(screen_shown_row(17)[0].ch, U'\u2500');
    EXPECT_EQ(screen_shown_row(17)[79].ch, U'\u2500');
    for (int r = 18; r <= 22; ++r) EXPECT_EQ(screen_shown_row_text(r), "line " + std::to_string(78 + r));
    EXPECT_NE(screen_shown_row_text(status_row()).find("21 rows below"), std::string::npos);
    // New text moves nothing in the view above the divider; the split shows it and the
    // count below grows.
    std::vector<std::string> viewed = shown_area();
    show_numbered(101, 105);
    std::vector<std::string> now = shown_area();
    for (int r = 18; r <= 22; ++r) EXPECT_EQ(now[static_cast<std::size_t>(r)], "line " + std::to_string(83 + r));
    viewed.resize(18);
    now.resize(18);
    EXPECT_EQ(now, viewed);
    EXPECT_NE(screen_shown_row_text(status_row()).find("26 rows below"), std::string::npos);
    press(shift_up);
    EXPECT_EQ(screen_shown_row_text(0), "line 54");
    press(shift_down);
    press(shift_down);
    EXPECT_EQ(screen_shown_row_text(0), "line 60");
    // Paging past the oldest kept row stops at it.
    for (int i = 0; i < 10; ++i) press(pgup);
    EXPECT_EQ(screen_shown_row_text(0), "line 1");
    // End returns to the live screen, the status row to its own text.
    press(end);
    EXPECT_EQ(scrollback_view_back(), 0);
    EXPECT_EQ(screen_shown_row_text(22), "line 105");
    EXPECT_EQ(screen_shown_row_text(status_row()), memory_row_text(status_row()));
    // PgDn at the bottom of the kept rows does the same.
    press(pgup);
    press(pgdn);
    EXPECT_EQ(scrollback_view_back(), 0);
    EXPECT_EQ(headless_stats.beeps, 0);
}

TEST_F(scrollback_test, search_marks_the_newest_earlier_row_then_older_ones) {
    show_numbered(1, 30);
    screen_write_line("an orc attacks");
    show_numbered(31, 60);
    screen_write_line("another orc");
    show_numbered(61, 100);  // both orc rows scrolled off
    cmd_search("orc", nullptr);
    int marked = scrollback_marked_row();
    ASSERT_GE(marked, 0);
    EXPECT_EQ(scrollback_row_text(marked), "another orc");
    // In the middle of the view, drawn reversed.
    int middle = screen_output_rows() / 2;
    EXPECT_EQ(screen_shown_row_text(middle), "another orc");
    EXPECT_TRUE(screen_shown_row(middle)[0].style.flags & style_reverse);
    EXPECT_FALSE(screen_shown_row(middle + 1)[0].style.flags & style_reverse);
    cmd_search("orc", nullptr);
    EXPECT_EQ(scrollback_row_text(scrollback_marked_row()), "an orc attacks");
    EXPECT_EQ(screen_shown_row_text(middle), "an orc attacks");
    // Nothing older: the view stays on the row found last and says so, on its status row.
    cmd_search("orc", nullptr);
    EXPECT_EQ(scrollback_row_text(scrollback_marked_row()), "an orc attacks");
    const std::string status = screen_shown_row_text(status_row());
    EXPECT_EQ(status.rfind("#No older row holds that text. ", 0), 0u) << status;
    EXPECT_NE(status.find("SCROLLED BACK"), std::string::npos) << status;
    press(end);
    EXPECT_EQ(screen_shown_row_text(22), "#No older row holds that text.");
    cmd_search("dragon", nullptr);
    EXPECT_EQ(scrollback_view_back(), 0);
    EXPECT_EQ(memory_row_text(22), "#No row of the scrollback holds that text.");
}

// A message shown while scrolled back is on the view's status row until the view moves;
// the live screen has it too.
TEST_F(scrollback_test, messages_while_scrolled_back_show_on_the_status_row) {
    // The row as the message at the left and the note at the right end.
    auto status_with = [](const std::string& message, const std::string& note) {
        std::string row = message + std::string(80 - message.size() - note.size(), ' ') + note;
        return row.substr(0, row.find_last_not_of(' ') + 1);
    };
    auto note = [](int back) { return " SCROLLED BACK: " + std::to_string(back) + " rows below, End returns "; };
    show_numbered(1, 60);
    screen_scroll_view(5);
    show_line("a short one", nullptr);   // its row scrolls the live screen: the view holds still
    EXPECT_EQ(screen_shown_row_text(status_row()), status_with("a short one", note(6)));
    EXPECT_EQ(memory_row_text(screen.out_row - 1), "a short one");
    show_line(std::string(50, 'n').c_str(), nullptr);
    EXPECT_EQ(screen_shown_row_text(status_row()), status_with(std::string(50, 'n'), " SCROLLED BACK "));
    show_line(std::string(70, 'm').c_str(), nullptr);
    EXPECT_EQ(screen_shown_row_text(status_row()), std::string(70, 'm'));  // no room for the note
    screen_scroll_view(1);
    EXPECT_EQ(screen_shown_row_text(status_row()), status_with("", note(9)));
    press(end);
    EXPECT_EQ(screen_shown_row_text(status_row()), "");
}

TEST_F(scrollback_test, scrollback_command_tells_and_sets_the_limit) {
    struct {
        const char* arg;
        const char* said;
        int limit;
    } cases[] = {
        {"", "#The scrollback holds 0 rows; it keeps at most 10000.", 10000},
        {"{500}", "#Ok. The scrollback keeps at most 500 rows.", 500},
        {"0", "#Ok. No scrollback now.", 0},
        {"lots", "#The scrollback takes a number of rows from 0 to 1000000.", default_scrollback_rows},
        {"1000001", "#The scrollback takes a number of rows from 0 to 1000000.", default_scrollback_rows},
    };
    for (const auto& c : cases) {
        reset_client();
        cmd_scrollback(c.arg, nullptr);
        EXPECT_EQ(shown_lines().back(), c.said) << c.arg;
        EXPECT_EQ(scrollback_limit(), c.limit) << c.arg;
    }
}

// A kept row costs what its text needs: the same rows from a grid three times as wide take
// no more memory, and 10,000 rows of ordinary game text stay within a few megabytes.
TEST_F(scrollback_test, kept_rows_cost_their_text_not_the_width) {
    auto fill = [] {
        for (int i = 0; i < 10023; ++i)
            screen_write_line(("You see \x01\x0e" "a glowing sword\x01\x07 lying here, number " + std::to_string(i)).c_str());
    };
    fill();
    ASSERT_EQ(scrollback_size(), 10000);
    std::size_t narrow = scrollback_memory_bytes();
    reset_client();
    screen_layout(240, 25);
    fill();
    ASSERT_EQ(scrollback_size(), 10000);
    EXPECT_EQ(scrollback_memory_bytes(), narrow);
    EXPECT_LT(narrow, 3u * 1024 * 1024);
}

// Rows kept, taken back and dropped in a random order, some far longer than most and some
// styled cell by cell, always read back as they went in (against a plain list of the rows).
TEST_F(scrollback_test, kept_rows_read_back_as_they_went_in_whatever_the_order) {
    std::mt19937 rng(20261220);
    std::deque<std::vector<cell>> model;
    int limit = 300;
    scrollback_set_limit(limit);
    auto random_row = [&] {
        int length = rng() % 20 == 0 ? 3000 + static_cast<int>(rng() % 3000) : static_cast<int>(rng() % 90);
        std::vector<cell> row(static_cast<std::size_t>(length) + 10, pc_cell(U' ', 7));
        bool every_cell = rng() % 4 == 0;
        for (int c = 0; c < length; ++c) {
            auto attr = static_cast<unsigned char>(every_cell ? rng() % 256 : (c / 7) % 3 == 0 ? 14 : 7);
            row[static_cast<std::size_t>(c)] = pc_cell(static_cast<char32_t>('a' + rng() % 26), attr);
        }
        return row;
    };
    for (int step = 0; step < 3000; ++step) {
        unsigned what = rng() % 10;
        if (what == 0 && !model.empty()) {
            std::vector<cell> back(model.back().size());
            ASSERT_TRUE(scrollback_take_newest(back.data(), static_cast<int>(back.size())));
            ASSERT_EQ(back, model.back()) << step;
            model.pop_back();
        } else if (what == 1 && rng() % 20 == 0) {
            limit = static_cast<int>(rng() % 400);
            scrollback_set_limit(limit);
            while (static_cast<int>(model.size()) > limit) model.pop_front();
        } else {
            std::vector<cell> row = random_row();
            scrollback_keep(row.data(), static_cast<int>(row.size()));
            if (limit > 0) model.push_back(row);
            while (static_cast<int>(model.size()) > limit) model.pop_front();
        }
        ASSERT_EQ(scrollback_size(), static_cast<int>(model.size())) << step;
        if (model.empty()) continue;
        std::size_t k = rng() % model.size();
        std::vector<cell> back(model[k].size());
        scrollback_row_cells(static_cast<int>(k), back.data(), static_cast<int>(back.size()));
        ASSERT_EQ(back, model[k]) << "step " << step << " row " << k;
    }
}

}  // namespace
