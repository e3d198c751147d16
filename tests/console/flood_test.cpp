// A flood drawn at once leaves the screen and the scrollback as the same lines drawn one at a
// time with the screen looked at after each: the lines held back from the grid (most of a
// flood scrolls off unseen) are kept and shown exactly as drawn ones.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/style.h"
#include "base/styled.h"
#include "console/cells.h"
#include "console/line_mode.h"
#include "console/screen.h"
#include "console/scrollback.h"
#include "support/fixture.h"

namespace {

struct flood_test : client_test {};

// One piece of output: a line (with its line end) or a prompt (without), with its runs.
struct output_piece {
    std::string text;
    style_runs runs;
    bool line = true;
    int attr = -1;          // >= 0: the drawing attribute changes first
    bool take_back = false; // the line drawn last is taken back first
};

text_style coloured(int palette, std::uint16_t flags = 0) {
    text_style s;
    s.fg = palette_colour(palette);
    s.flags = flags;
    return s;
}

// A deterministic mix of what a game sends: short and long lines, runs of empty lines,
// colours (trailing coloured blanks too), wide characters, combining marks, a row exactly
// full, prompts, attribute changes.
std::vector<output_piece> game_text(unsigned seed, int count) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string words[] = {"the", "orc", "hits", "you", "hard.", "Alric", "tells", "you", "'hello'", "north"};
    // The kinds a flood is made of: plain, long, empty, full, coloured lines and attribute changes;
    // the others are drawn on the grid at once, so the lines before them are drawn then.
    const int flood_kinds[] = {0, 1, 2, 5, 8, 10, 11, 12, 13, 14, 15, 16, 17};
    std::vector<output_piece> pieces;
    int burst = 0;   // pieces left of a flood
    for (int i = 0; i < count; ++i) {
        output_piece p;
        if (burst == 0 && pick(8) == 0) burst = 20 + pick(150);
        int kind = burst > 0 ? flood_kinds[pick(13)] : pick(20);
        if (burst > 0) --burst;
        int length = kind == 0 ? 200 + pick(300) : pick(12);
        for (int w = 0; w < length; ++w) p.text += (w ? " " : "") + words[pick(10)];
        switch (kind) {
        case 0: p.runs = {{0, coloured(3)}, {100, text_style{}}, {150, coloured(6)}}; break;  // long, wrapping
        case 1: p.text.clear(); break;                                   // an empty line
        case 2: p.text = std::string(80, 'x'); break;                    // a full row
        case 3: p.text += " \xe4\xb8\xad\xe6\x96\x87 wide"; break;       // wide characters
        case 4: p.text += " cafe\xcc\x81 e\xcc\x81\xcc\x82"; break;      // combining marks
        case 5: p.text += "   "; p.runs = {{0, coloured(2)}, {static_cast<std::uint32_t>(p.text.size() - 3), coloured(4)}}; break;
        case 6: p.text = "\x01\x0c" "red\x01\x07 plain " + p.text; break; // attribute markers
        case 7: p.line = false; p.text = "<100hp> "; break;              // a prompt
        case 8: p.attr = pick(2) ? 0x1e : 7; break;
        case 9: p.take_back = true; break;
        case 10:
            p.text += "  ";
            p.runs = {{0, coloured(1, style_bold)}, {3, coloured(1, style_bold)}, {3, text_style{}}};
            break;
        case 11: p.runs = {{2, coloured(5)}}; break;
        case 16: p.text = std::string(79, 'w') + " " + std::string(85, 'v') + " end"; break;  // blanks at the edge
        case 17: p.text = std::string(80, 'z') + (pick(2) ? " " : "  "); break;
        default: break;
        }
        pieces.push_back(p);
    }
    return pieces;
}

// Everything the player can see or page back to, and where the output goes on.
struct screen_picture {
    std::vector<std::vector<cell>> grid_rows, shown_rows, kept_rows;
    std::vector<std::string> kept_text;
    int out_col, out_row, cursor_col, cursor_row, view_back, kept;
    bool operator==(const screen_picture&) const = default;
};

screen_picture picture() {
    screen_picture p;
    for (int r = 0; r < screen_rows(); ++r) {
        p.grid_rows.emplace_back(grid_row(r), grid_row(r) + grid.stored_cols);
        const cell* shown = screen_shown_row(r);
        p.shown_rows.emplace_back(shown, shown + screen_cols());
    }
    p.kept = scrollback_size();
    std::vector<cell> row(static_cast<std::size_t>(grid.stored_cols));
    for (int i = 0; i < p.kept; ++i) {
        scrollback_row_cells(i, row.data(), grid.stored_cols);
        p.kept_rows.push_back(row);
        p.kept_text.emplace_back(scrollback_row_text(i));
    }
    p.out_col = screen.out_col;
    p.out_row = screen.out_row;
    p.cursor_col = cursor_col();
    p.cursor_row = cursor_row();
    p.view_back = scrollback_view_back();
    return p;
}

// What a screen flush does: every row shown is read.
void look() {
    for (int r = 0; r < screen_rows(); ++r) screen_shown_row(r);
}

void draw(const output_piece& p) {
    if (p.take_back) screen_take_back_line(screen_last_line_mark());
    if (p.attr >= 0) grid.text_attr = static_cast<unsigned char>(p.attr);
    if (p.line) screen_write_styled_line(p.text.c_str(), p.runs);
    else screen_write_styled(p.text.c_str(), p.runs);
}

struct flood_case {
    const char* name;
    bool wrap;
    int limit;        // scrollback rows kept
    int back;         // rows the view is scrolled back before the flood
    int look_every;   // the flood run looks at the screen after this many pieces (0: only at the end)
};

}  // namespace

TEST_F(flood_test, a_flood_leaves_what_lines_drawn_one_at_a_time_leave) {
    const flood_case cases[] = {
        {"plain", false, default_scrollback_rows, 0, 0},
        {"word wrap", true, default_scrollback_rows, 0, 0},
        {"looked at now and then", false, default_scrollback_rows, 0, 37},
        {"looked at often, wrapped", true, default_scrollback_rows, 0, 7},
        {"scrolled back, split view", false, default_scrollback_rows, 12, 0},
        {"scrolled back, wrapped, looked at", true, default_scrollback_rows, 30, 53},
        {"a short scrollback", false, 40, 0, 0},
        {"no scrollback", true, 0, 0, 11},
    };
    for (const flood_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(seed);
            const std::vector<output_piece> opening = game_text(seed + 100, 60);
            const std::vector<output_piece> flood = game_text(seed, 3000);
            screen_picture each, at_once;
            for (int run = 0; run < 2; ++run) {
                reset_client();
                // The reference draws every line as it comes.
                screen_holds_lines = run == 1;
                settings.word_wrap = c.wrap ? 1 : 0;
                scrollback_set_limit(c.limit);
                for (const output_piece& p : opening) draw(p);
                screen_scroll_view(c.back);
                for (std::size_t i = 0; i < flood.size(); ++i) {
                    draw(flood[i]);
                    if (run == 0 || (c.look_every > 0 && i % static_cast<std::size_t>(c.look_every) == 0)) look();
                }
                (run == 0 ? each : at_once) = picture();
            }
            screen_holds_lines = true;
            EXPECT_GE(each.kept, std::min(c.limit, 1000));
            EXPECT_TRUE(each == at_once);
            if (each == at_once) continue;
            for (std::size_t r = 0; r < each.shown_rows.size(); ++r)
                EXPECT_EQ(cells_text(each.shown_rows[r].data(), screen_cols()),
                          cells_text(at_once.shown_rows[r].data(), screen_cols()));
            EXPECT_EQ(each.kept_text, at_once.kept_text);
            EXPECT_EQ(each.kept, at_once.kept);
        }
    }
}

// A client message between a flood's lines (a replay shows what its actions send) is drawn as
// one of them: it leaves the lines before it held, live or scrolled back, and the screen, the
// scrollback and the status row end as drawn line by line.
TEST_F(flood_test, a_message_among_the_lines_keeps_them_held) {
    for (int back : {0, 5}) {
        SCOPED_TRACE(back);
        screen_picture each, at_once;
        bool held_after_each_message = true;
        for (int run = 0; run < 2; ++run) {
            reset_client();
            screen_holds_lines = run == 1;
            for (int i = 0; i < 60; ++i) screen_write_line(("opening line " + std::to_string(i)).c_str());
            screen_scroll_view(back);
            for (int i = 0; i < 200; ++i) {
                screen_write_line(("The orc hits you very hard, line " + std::to_string(i) + ".").c_str());
                if (i % 10 == 9) {
                    // What showing a client message does on the screen.
                    screen_write_line("> eat bread");
                    screen_note_message("> eat bread");
                    if (run == 1) held_after_each_message = held_after_each_message && grid_rows_pending;
                }
                if (run == 0) look();
            }
            (run == 0 ? each : at_once) = picture();
        }
        screen_holds_lines = true;
        EXPECT_TRUE(held_after_each_message);
        EXPECT_TRUE(each == at_once);
        EXPECT_EQ(each.kept_text, at_once.kept_text);
    }
}

// In line mode (batch or reader) a flood's lines are held from the grid as on the full
// screen: what line mode writes, the screen and the scrollback are those of every line drawn.
TEST_F(flood_test, line_mode_writes_a_held_flood_as_drawn_lines) {
    const struct {
        const char* name;
        line_mode_kind kind;
        int colours;
    } cases[] = {{"batch", line_mode_kind::batch, 0}, {"batch with colours", line_mode_kind::batch, 1},
                 {"reader", line_mode_kind::reader, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<output_piece> flood = game_text(7, 3000);
        std::string written[2];
        screen_picture pictures[2];
        for (int run = 0; run < 2; ++run) {
            reset_client();
            line_mode.kind = c.kind;
            line_mode.colours = c.colours;
            screen_holds_lines = run == 1;
            for (const output_piece& p : flood) draw(p);
            pictures[run] = picture();
            line_mode_end_partial();
            written[run] = line_mode_take_output();
        }
        screen_holds_lines = true;
        EXPECT_GT(written[0].size(), 100000u);
        EXPECT_TRUE(written[0] == written[1]);
        EXPECT_TRUE(pictures[0] == pictures[1]);
    }
}
