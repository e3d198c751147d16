// Server text through a real loopback connection: cutting blocks into lines, the half line
// kept across a full read, telnet commands, snooping, the input-line redraw and a session
// that dies while another one is left.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "expand/slots.h"
#include "console/cells.h"
#include "command/sessions.h"
#include "console/editor.h"
#include "console/screen.h"
#include "app/pipeline.h"
#include "base/settings.h"
#include "base/style.h"
#include "base/styled.h"
#include "base/text.h"
#include "net/connection.h"
#include "command/parser.h"
#include "lists/list.h"
#include "session/session.h"
#include "support/fixture.h"
#include "triggers/actions.h"
#include "triggers/prefilter.h"
#include "triggers/known_lines.h"
#include "support/test_server.h"

struct pipeline_test : client_test {
    test_server server;

    // Opens a session to the test server; its server side is client index `index`.
    session_record* open(const char* name, int index) {
        char address[64];
        std::snprintf(address, sizeof address, "127.0.0.1 %d", server.port);
        session_record* s = open_session(name, address, active_session);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(server.accept_client(), index);
        return s;
    }
    // Sends bytes and lets the pipeline read them in exactly one call.
    void feed(session_record* s, int index, const std::string& bytes) {
        ASSERT_TRUE(server.send(bytes, index));
        ASSERT_TRUE(wait_pending(s, static_cast<int>(bytes.size())));
        process_server_data(s);
    }
    static void clear_output() {
        reset_cells();
        reset_screen();
    }
    // The first n rows of the output area.
    static std::vector<std::string> rows(int n) {
        auto all = output_rows();
        return std::vector<std::string>(all.begin(), all.begin() + n);
    }
};

TEST_F(pipeline_test, cuts_blocks_into_lines) {
    struct row {
        std::string bytes;
        std::vector<std::string> shown;  // rows 0.. once the held line's wait is over
    } cases[] = {
        {"hello\r\n", {"hello"}},
        {"a\n\nb", {"a", "", "b"}},                  // two line feeds: an empty line between
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\n\r\n\r\nb", {"a", "", "", "b"}},
        {"a\n\r\r\nb\r\n", {"a", "", "b"}},        // LF CR, then CR LF
        {"a\r\r\nb\r\n", {"a", "b"}},              // CR CR LF is one line end
        {"a\rb\nc", {"a", "b", "c"}},                // a lone CR or LF is one
        {"a\r\r\rb", {"a", "b"}},                    // CRs alone: one line end, however many
        {"a\r\n\rb\n\r\n\rc", {"a", "b", "", "c"}},  // a CR beside a line end joins it
        {"Password: ", {"Password:"}},               // a prompt without line end is its own line
        {".\r\n", {"."}},                           // "." is shown like any other line
        {std::string("ab\0cd\r\n", 7), {"abcd"}},   // a NUL is dropped, the rest kept
        {"ab\xff\xfb\x01" "cd\r\n", {"abcd"}},     // WILL ECHO disappears
        {"ab\xff\xf9" "cd\r\n", {"ab", "cd"}},      // GA ends a prompt and takes nothing along
        {"ab\xff\xff" "cd\r\n", {"ab\u00a0" "cd"}},  // IAC IAC is one byte 255 (code page 437)
    };
    session_record* s = open("mud", 0);
    for (const auto& c : cases) {
        clear_output();
        feed(s, 0, c.bytes);
        process_held_prompt(s);
        end_shown_line(s);  // as if answered: the next case starts a line of its own
        int n = static_cast<int>(c.shown.size());
        EXPECT_EQ(rows(n), c.shown) << testing::PrintToString(c.bytes);
        EXPECT_EQ(screen.out_row, n) << testing::PrintToString(c.bytes);
        EXPECT_EQ(screen.out_col, 0) << testing::PrintToString(c.bytes);
    }
}

TEST_F(pipeline_test, a_line_split_between_reads_is_one_line) {
    session_record* s = open("mud", 0);
    clear_output();
    feed(s, 0, "first\r\nhalf line ab");
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"first"}) << "the unfinished line waits";
    EXPECT_GE(held_line_wait_ms(s), 0);
    feed(s, 0, "cd\r\nnext> ");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"first", "half line abcd"}));
    process_held_prompt(s);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"first", "half line abcd", "next>"}));
    EXPECT_EQ(held_line_wait_ms(s), -1) << "nothing held: an idle client has no time-out";
}

TEST_F(pipeline_test, a_held_line_is_taken_as_a_prompt_once_its_wait_is_over) {
    prompt_wait_ms_setting = 50;
    open("mud", 0);
    clear_output();
    ASSERT_TRUE(server.send("Name? "));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run_passes_until([] { return !shown_lines().empty() && shown_lines().back() == "Name?"; }));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

// A line shown as a prompt because its wait ran out stays open: what continues it joins it
// on its row, and the whole line goes through the steps again when it ends, with no action
// firing twice for it. Steps: "~" the wait runs out, ">text" the player sends text, "#..." a
// command runs, anything else comes from the server.
TEST_F(pipeline_test, a_prompt_shown_after_its_wait_stays_open_until_its_line_ends) {
    struct row {
        const char* action;                // the one action defined
        std::vector<std::string> steps;
        std::vector<std::string> shown;    // the rows drawn
        std::size_t fired;                 // how often the action fired
    } cases[] = {
        {"abcd", {"ab", "~", "cd\r\n"}, {"abcd"}, 1},
        {"HP:%1>", {"HP:100> ", "~", "\r\nnext\r\n"}, {"HP:100>", "next"}, 1},
        {"ab%1", {"ab", "~", "cd\r\n"}, {"abcd"}, 1},                 // fired on the part shown, not again
        {"abcdef", {"ab", "~", "cd", "~", "ef\r\n"}, {"abcdef"}, 1},
        {"abcd", {"ab", "~", "cd\xff\xf9", "x\r\n"}, {"abcd", "x"}, 1},  // GA ends it
        {"ab", {"ab", "~", "\xff\xf9", "x\r\n"}, {"ab", "x"}, 1},        // GA, nothing added: not run again
        {"Name:", {"Name: ", "~", ">bob", "next\r\n"}, {"Name:", "next"}, 1},  // the answer ends it
        {"abcd", {"ab", "~", "#showme {between}", "cd\r\n"}, {"ab", "between", "abcd"}, 1},  // shown whole below
        {"zz", {"ab", "~", "\r\n", "cd\r\n"}, {"ab", "cd"}, 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        reset_client();
        session_record* s = open("mud", index);
        settings.message_switches[kind_action] = 0;
        run_input_line(("#action {" + std::string(c.action) + "} {#nop}").c_str(), s);
        clear_output();
        const std::size_t before = actions_fired();
        for (const auto& step : c.steps) {
            if (step == "~") process_held_prompt(s);
            else if (step[0] == '>') write_to_mud(step.c_str() + 1, s);
            else if (step[0] == '#') run_input_line(step.c_str(), s);
            else feed(s, index, step);
        }
        EXPECT_EQ(shown_lines(), c.shown) << testing::PrintToString(c.steps);
        EXPECT_EQ(actions_fired() - before, c.fired) << testing::PrintToString(c.steps);
        EXPECT_EQ(screen.out_row, static_cast<int>(c.shown.size())) << testing::PrintToString(c.steps);
        EXPECT_EQ(held_line_wait_ms(s), -1) << testing::PrintToString(c.steps);
        ++index;
    }
}

// The whole line is decoded again from where it began: a style set in the part shown goes
// on in what continues it, and a style set after it does not reach back.
TEST_F(pipeline_test, a_prompt_continued_keeps_its_colours) {
    session_record* s = open("mud", 0);
    clear_output();
    feed(s, 0, "\x1b[1mab");
    process_held_prompt(s);
    feed(s, 0, "c\x1b[0md\r\n");
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"abcd"});
    for (int col = 0; col < 3; ++col) EXPECT_TRUE(memory_style(0, col).flags & style_bold) << col;
    EXPECT_FALSE(memory_style(0, 3).flags & style_bold);
}

// A line is held whole up to raw_line_cap bytes and cut to line_max_chars of text only once
// decoded, so the escape codes of a coloured line never cost it visible text.
TEST_F(pipeline_test, over_long_lines_are_cut_and_the_client_goes_on) {
    session_record* s = open("mud", 0);
    clear_output();
    feed(s, 0, std::string(700, 'x'));
    feed(s, 0, std::string(700, 'y'));
    EXPECT_EQ(s->half_line, std::string(700, 'x') + std::string(700, 'y')) << "held whole across reads";
    feed(s, 0, "zzz\r\nafter\r\n");
    // The joined line was shown (cut) and the following lines come out on their own rows.
    auto shown = shown_lines();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 1], "after");
    std::string joined;
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) joined += shown[i];
    EXPECT_EQ(joined, std::string(700, 'x') + std::string(line_max_chars - 2 - 700, 'y'))
        << "cut to 1023 bytes shown, two of them the line end";

    // Ten colour changes around every word: far over 1023 bytes, under 1023 characters shown.
    std::string coloured, plain;
    for (int i = 0; i < 40; ++i) {
        coloured += "\x1b[1;3" + std::to_string(i % 8) + "mword" + std::to_string(i) + "\x1b[0m ";
        plain += "word" + std::to_string(i) + " ";
    }
    coloured = coloured + coloured + coloured;
    plain = plain + plain + plain;
    ASSERT_GT(coloured.size(), line_max_chars);
    ASSERT_LT(plain.size(), line_max_chars);
    clear_output();
    feed(s, 0, coloured + "\r\n");
    joined.clear();
    for (const auto& r : shown_lines()) joined += r;
    // Rows lose their trailing blanks, so the words are compared without them.
    std::erase(joined, ' ');
    std::erase(plain, ' ');
    EXPECT_EQ(joined, plain) << "no visible text lost to the escape codes";

    // A line with no end is held up to its cap; what goes past it is dropped.
    for (int i = 0; i < 3; ++i) feed(s, 0, std::string(8000, 'w'));
    EXPECT_EQ(s->half_line.size(), raw_line_cap - 1);
}

TEST_F(pipeline_test, snooped_sessions_show_their_text_with_the_name) {
    session_record* a = open("alpha", 0);
    session_record* b = open("beta", 1);
    ASSERT_EQ(active_session, b);

    clear_output();
    feed(a, 0, "one\r\ntwo\r\n");
    EXPECT_EQ(shown_lines(), std::vector<std::string>{}) << "inactive, not snooped: nothing drawn";

    a->snooped = 1;
    clear_output();
    feed(a, 0, "one\r\ntwo\r\nprompt>");
    EXPECT_EQ(rows(4), (std::vector<std::string>{"alpha% one", "alpha% two", "alpha% prompt>", ""}));
    // Bare LF line ends: each line starts at the row's start, and LF LF keeps its empty line.
    clear_output();
    feed(a, 0, "one\n\ntwo\r\r\nthree\n");
    EXPECT_EQ(rows(5), (std::vector<std::string>{"alpha% one", "alpha%", "alpha% two", "alpha% three", ""}));

    // The active session, snooped, whose full read drew nothing: shown once with the
    // prefix, then again whole without it when the line is completed.
    b->snooped = 1;
    clear_output();
    const std::string half(600, 'q');
    feed(b, 1, half);
    std::string joined;
    for (const auto& r : shown_lines()) joined += r;
    EXPECT_EQ(joined, "beta% " + half);
    clear_output();
    feed(b, 1, "!\r\n");
    joined.clear();
    for (const auto& r : shown_lines()) joined += r;
    EXPECT_EQ(joined, half + "!") << "drawn in full, no prefix, no snoop copy";
}

// Each line of a snooped block is shown behind the name on its own, so a long block is shown
// whole and only a line too long for the buffer is cut, keeping its line end.
TEST_F(pipeline_test, a_snoop_copy_too_long_for_its_buffer_is_cut) {
    std::string name(300, 'n');
    session_record* a = open(name.c_str(), 0);
    open("other", 1);
    a->snooped = 1;
    clear_output();
    feed(a, 0, "first line\r\n" + std::string(800, 's') + "\r\nlast\r\n");
    std::string joined;
    for (const auto& r : shown_lines()) joined += r;
    const std::string cut_line = name + "% " + std::string(line_max_chars - 2 - 302, 's');
    EXPECT_EQ(joined, name + "% first line" + cut_line + name + "% last")
        << "the second line cut to 1023 bytes with its CR LF, the third line still shown";
}

TEST_F(pipeline_test, typed_text_is_redrawn_after_server_output) {
    struct row { int redraw_on, input_echo; bool redrawn; } cases[] = {
        {1, 1, true}, {0, 1, false}, {1, 0, false}};
    int index = 0;
    for (const auto& c : cases) {
        reset_client();
        session_record* s = open("mud", index);
        settings.redraw_on = c.redraw_on;
        settings.input_echo = c.input_echo;
        copy_text(editor.input_line, text_cap, "kill orc");
        clear_output();
        feed(s, index++, "You see an orc.\r\n");
        EXPECT_EQ(memory_row_text(1), c.redrawn ? "kill orc" : "") << c.redraw_on << c.input_echo;
        EXPECT_EQ(screen.output_written, c.redrawn ? 0 : 1) << c.redraw_on << c.input_echo;
    }
}

TEST_F(pipeline_test, the_active_session_dying_activates_the_next) {
    session_record* a = open("a", 0);
    session_record* b = open("b", 1);
    session_record* c = open("c", 2);
    ASSERT_EQ(active_session, c);

    clear_output();
    server.close_client(1);  // b is not active: active_session stays
    ASSERT_TRUE(pump_session_until(b, [&] { return !session_alive(b); }));
    EXPECT_EQ(active_session, c);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"#SESSION 'b' DIED."});

    clear_output();
    server.reset_client(2);  // a reset reads like a close
    ASSERT_TRUE(pump_session_until(c, [&] { return !session_alive(c); }));
    EXPECT_EQ(active_session, a);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#SESSION 'c' DIED.", "#SESSION 'a' ACTIVATED."}));

    clear_output();
    server.close_client(0);
    ASSERT_TRUE(pump_session_until(a, [&] { return !session_alive(a); }));
    EXPECT_EQ(active_session, nullptr);
    EXPECT_EQ(session_list, nullptr);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#SESSION 'a' DIED.", "#THERE'S NO ACTIVE SESSION NOW."}));
}

TEST_F(pipeline_test, the_log_gets_the_bytes_without_telnet_commands) {
    session_record* s = open("mud", 0);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    s->log_file.reset(f);
    feed(s, 0, std::string("ab\xff\xfb\x01") + "c\rd\n\nprompt");
    std::fflush(f);
    std::rewind(f);
    char got[64] = {};
    std::size_t n = std::fread(got, 1, sizeof got, f);
    EXPECT_EQ(std::string(got, n), "abc\rd\n\nprompt");
}

TEST_F(pipeline_test, line_steps_follow_the_switches) {
    // A substitute turns foo into bar; one action answers to foo, another to bar. Which one
    // fires shows whether actions saw the line before or after substitution, or not at all.
    struct row { int presub_on, ignore_actions, subs_ignored; const char* sent; } cases[] = {
        {1, 0, 0, "saw bar\n\r"},
        {0, 0, 0, "saw foo\n\r"},
        {1, 0, 1, "saw foo\n\r"},
        {1, 1, 0, ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        reset_client();
        session_record* s = open("mud", index);
        list_insert(s->substitutes.get(), "foo", "bar");
        list_insert(s->actions.get(), "foo", "saw foo");
        list_insert(s->actions.get(), "bar", "saw bar");
        settings.presub_on = c.presub_on;
        settings.ignore_actions = c.ignore_actions;
        settings.subs_ignored = c.subs_ignored;
        feed(s, index, "foo\r\n");
        write_to_mud("end", s);  // everything an action sent arrives before this
        ASSERT_TRUE(server.wait_for("end\n\r", index));
        EXPECT_EQ(server.received[index], std::string(c.sent) + "end\n\r")
            << c.presub_on << c.ignore_actions << c.subs_ignored;
        ++index;
    }
}

TEST_F(pipeline_test, a_flood_line_a_substitute_makes_wide_is_shown_as_its_characters) {
    // Lines of printable ASCII scroll without being drawn (they are kept as text); one that a
    // substitute turns into wide and accented characters is no longer such a line, coloured
    // or not, and is shown as its characters.
    struct row { const char* line; const char* shown; } cases[] = {
        {"line 39", "\u4e2d\u6587 caf\u00e9"},
        {"\x1b[31mline 39\x1b[0m", "\u4e2d\u6587 caf\u00e9"},
        {"line 38", "line 38"},
    };
    session_record* s = open("mud", 0);
    list_insert(s->substitutes.get(), "line 39", "\u4e2d\u6587 caf\u00e9");
    for (const auto& c : cases) {
        clear_output();
        std::string flood;
        for (int n = 0; n < 39; ++n) flood += "line " + std::to_string(n) + "\r\n";
        feed(s, 0, flood + c.line + "\r\n");
        const auto shown = output_rows();
        const int last = screen.out_row - 1;
        ASSERT_GE(last, 1);
        EXPECT_EQ(shown[static_cast<std::size_t>(last)], c.shown) << c.line;
        EXPECT_EQ(shown[static_cast<std::size_t>(last - 1)], "line 38") << c.line;
    }
}

TEST_F(pipeline_test, an_action_that_ends_its_session_stops_the_block) {
    session_record* other = open("other", 0);
    session_record* s = open("mud", 1);
    list_insert(s->actions.get(), "bye", "#zap");
    clear_output();
    feed(s, 1, "one\r\nbye\r\ntwo\r\n");
    EXPECT_FALSE(session_alive(s));
    EXPECT_EQ(active_session, other);
    auto shown = shown_lines();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "one");
    for (const auto& line : shown) EXPECT_NE(line, "two") << "nothing is handled for a session that has ended";
}

// The style of the cells of one row from a column on, for the given number of cells.
static std::vector<text_style> row_styles(int row, int col, int count) {
    std::vector<text_style> out;
    for (int c = col; c < col + count; ++c) out.push_back(memory_style(row, c));
    return out;
}

static text_style fg_style(int palette, std::uint16_t flags = 0) {
    text_style s;
    s.fg = palette_colour(palette);
    s.flags = flags;
    return s;
}

TEST_F(pipeline_test, triggers_see_coloured_lines_as_plain_text) {
    session_record* s = open("mud", 0);
    list_insert(s->actions.get(), "%0 tells you '%1'", "said %0:%1");
    list_insert(s->substitutes.get(), "orc", "A TROLL");
    list_insert(s->substitutes.get(), "secret", "");
    list_insert(s->highlights.get(), "alert", "bold");
    clear_output();
    feed(s, 0,
         "\x1b[1;33mBob\x1b[0m \x1b[32mtells\x1b[0m you '\x1b[36mhello\x1b[0m there'\r\n"
         "\x1b[31mred alert now\x1b[0m\r\n"
         "\x1b[32mYou see an \x1b[31morc\x1b[0m\r\n"
         "\x1b[35mthe secret\x1b[0m\r\n"
         "done\r\n");
    write_to_mud("end", s);
    ASSERT_TRUE(server.wait_for("end\n\r", 0));
    EXPECT_EQ(server.received[0], "said Bob:hello there\n\rend\n\r");
    EXPECT_EQ(rows(7), (std::vector<std::string>{"[ACTION: said Bob:hello there]", "Bob tells you 'hello there'",
                                                 "red alert now", "A TROLL", "", "done", ""}));
    // The server's colours, word by word.
    EXPECT_EQ(memory_style(1, 0), fg_style(3, style_bold));
    EXPECT_EQ(memory_style(1, 3), text_style{});
    EXPECT_EQ(memory_style(1, 4), fg_style(2));
    EXPECT_EQ(memory_style(1, 15), fg_style(6));
    // The highlight lies over the server's red; the red comes back after it.
    EXPECT_EQ(row_styles(2, 3, 7), (std::vector<text_style>{fg_style(1), style_from_pc_attribute(15),
                                                            style_from_pc_attribute(15), style_from_pc_attribute(15),
                                                            style_from_pc_attribute(15), style_from_pc_attribute(15),
                                                            fg_style(1)}));
    // The substituted line keeps the colour its text started in.
    EXPECT_EQ(row_styles(3, 0, 7), std::vector<text_style>(7, fg_style(2)));
}

TEST_F(pipeline_test, log_snoop_bell_and_ansi_off) {
    session_record* a = open("alpha", 0);
    session_record* b = open("beta", 1);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    b->log_file.reset(f);
    clear_output();
    const std::string coloured = "\x1b[33mgold\x1b[0m coins\x07\x07\r\n";
    feed(b, 1, coloured);
    std::fflush(f);
    std::rewind(f);
    char got[64] = {};
    EXPECT_EQ(std::string(got, std::fread(got, 1, sizeof got, f)), coloured) << "the log keeps the escapes";
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"gold coins"});
    EXPECT_EQ(grid.pending_bells, 1) << "one bell for the line";

    // A snooped session's block: decoded, behind its prefix in the plain style.
    a->snooped = 1;
    clear_output();
    feed(a, 0, "\x1b[33mgold\x1b[0m\r\n");
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"alpha% gold"});
    EXPECT_EQ(memory_style(0, 0), text_style{});
    EXPECT_EQ(memory_style(0, 7), fg_style(3));

    settings.ansi_on = 0;
    clear_output();
    feed(b, 1, "\x1b[31mred\r\n");
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"←[31mred"});
    EXPECT_EQ(memory_style(0, 5), text_style{});
}

TEST_F(pipeline_test, agreeing_on_utf8_through_telnet_sets_the_charset) {
    session_record* s = open("mud", 0);
    clear_output();
    feed(s, 0, "\xb0\xb1\xb2\r\n");
    feed(s, 0, "\xff\xfb\x2a\xff\xfa\x2a\x01;UTF-8\xff\xf0");
    feed(s, 0, "\xb0\xb1\xb2\r\n");
    EXPECT_EQ(s->charset, charset_kind::utf8);
    EXPECT_EQ(rows(3), (std::vector<std::string>{"░▒▓", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", ""}));
}


// A line seen lately is not matched again while nothing it depends on changed; each change
// below must make the same line go through the steps again and fire.
struct known_line_test : client_test {
    session_record* game = nullptr;
    void SetUp() override {
        client_test::SetUp();
        known_lines_least_definitions = 0;   // the table at work on these few definitions
        game = session_create("game", "", -1);
        active_session = game;
    }
    void TearDown() override {
        active_session = nullptr;
        client_test::TearDown();
    }
    // Runs the line through the steps; what the line became. A line goes into the table the
    // second time it is seen.
    static std::string steps(const char* text, session_record* s) {
        char line[text_cap];
        copy_text(line, sizeof line, text);
        process_server_line(line, s);
        return line;
    }
    static bool fired(session_record* s) { return list_find(s->variables.get(), "fired") != nullptr; }
    // The line through the steps for the game, with where its styles begin and their attributes.
    std::string styled_steps(const char* text) const {
        char line[text_cap];
        copy_text(line, sizeof line, text);
        style_runs runs;
        style_push(runs, 0, style_from_pc_attribute(7));
        process_server_line(line, runs, game);
        return line + describe_runs(runs);
    }
    static std::string describe_runs(const style_runs& runs) {
        std::string text = " runs";
        for (const style_run& r : runs) text += " " + std::to_string(r.start) + ":" + std::to_string(pc_attribute_of(r.style));
        return text;
    }
};

TEST_F(known_line_test, every_change_the_result_depends_on_brings_the_line_back) {
    session_record* other = session_create("other", "", -1);
    list_insert(other->actions.get(), "The orc", "#var fired 1");
    const char* line = "The orc hits you.";
    struct row {
        const char* change;
        std::function<void()> setup, change_it;
        session_record* second;
    } cases[] = {
        {"an action is defined", [] {}, [&] { run_input_line("#action {orc hits} {#var fired 1}", game); }, game},
        {"a variable a pattern uses",
         [&] {
             run_input_line("#var who troll", game);
             run_input_line("#action {$who hits} {#var fired 1}", game);
         },
         [&] { run_input_line("#var who orc", game); }, game},
        {"#ignore turned off",
         [&] {
             run_input_line("#action {orc hits} {#var fired 1}", game);
             settings.ignore_actions = 1;
         },
         [] { settings.ignore_actions = 0; }, game},
        {"another session", [] {}, [] {}, other},
    };
    for (const auto& c : cases) {
        list_free(game->variables);
        game->variables = list_new();
        c.setup();
        steps(line, game);
        EXPECT_EQ(steps(line, game), line);
        ASSERT_FALSE(fired(game)) << c.change;
        c.change_it();
        steps(line, c.second);
        EXPECT_TRUE(fired(c.second)) << c.change;
        settings.ignore_actions = 0;
        run_input_line("#unaction {*}", game);
    }
}

TEST_F(known_line_test, a_password_prompt_turns_the_echo_off_every_time) {
    // It matches no definition, but it has an effect of its own: it is never skipped, also
    // when a substitute makes the line a prompt before the actions see it (#presub).
    run_input_line("#substitute {Your secret word} {Password:}", game);
    for (const char* line : {"Password: ", "Your secret word"}) {
        for (int round = 0; round < 3; ++round) {
            settings.input_echo = 1;
            steps(line, game);
            EXPECT_EQ(settings.input_echo, 0) << line << " " << round;
        }
    }
}

TEST_F(known_line_test, substitutes_apply_again_once_switched_back_on) {
    run_input_line("#substitute {orc} {troll}", game);
    settings.subs_ignored = 1;
    steps("an orc", game);
    EXPECT_EQ(steps("an orc", game), "an orc");
    settings.subs_ignored = 0;
    EXPECT_EQ(steps("an orc", game), "troll");
}

TEST_F(known_line_test, a_repeated_line_is_not_matched_again) {
    // Both lines hold the pattern's first piece, so the matcher has to try it on them.
    run_input_line("#action {dragon %0 bites} {#var fired 1}", game);
    struct row { std::string line; bool skipped; } cases[] = {
        {"The dragon roars.", true},
        {"The dragon " + std::string(known_line_max, 'x'), false},   // too long to be kept
    };
    for (const auto& c : cases) {
        steps(c.line.c_str(), game);
        steps(c.line.c_str(), game);
        std::size_t before = prefilter_attempts();
        steps(c.line.c_str(), game);
        EXPECT_EQ(prefilter_attempts() == before, c.skipped) << c.line;
    }
    EXPECT_FALSE(fired(game));
}

TEST_F(known_line_test, the_table_is_used_only_once_a_session_has_enough_definitions) {
    known_lines_least_definitions = known_lines_least_definitions_default;
    run_input_line("#action {dragon %0 bites} {#var fired 1}", game);
    const auto matched_again = [&] {
        steps("The dragon roars.", game);
        steps("The dragon roars.", game);
        const std::size_t before = prefilter_attempts();
        steps("The dragon roars.", game);
        return prefilter_attempts() != before;
    };
    // A few definitions are matched every time: cheaper than the table.
    EXPECT_TRUE(matched_again());
    for (int i = 1; i < known_lines_least_definitions_default; ++i)
        run_input_line(("#highlight {red} {dragon " + std::to_string(i) + " bites}").c_str(), game);
    EXPECT_FALSE(matched_again());
    // One fewer, and the steps run again.
    run_input_line("#unhighlight {dragon 1 bites}", game);
    EXPECT_TRUE(matched_again());
}

TEST_F(known_line_test, after_text_that_never_repeats_a_repeated_line_is_soon_known_again) {
    run_input_line("#action {dragon %0 bites} {#var fired 1}", game);
    // Far more lines than the table is asked about before it looks at few of them.
    for (unsigned i = 0; i < 4 * known_misses_max; ++i)
        steps(("The dragon roars " + std::to_string(i) + " times.").c_str(), game);
    int repeats = 0;
    for (bool known = false; !known && repeats < 20 * static_cast<int>(known_sample_lines); ++repeats) {
        std::size_t before = prefilter_attempts();
        steps("The dragon roars.", game);
        known = prefilter_attempts() == before;
    }
    EXPECT_LT(repeats, 20 * static_cast<int>(known_sample_lines));
    // Found once, the table looks for every line again.
    for (int round = 0; round < 3; ++round) {
        std::size_t before = prefilter_attempts();
        steps("The dragon roars.", game);
        EXPECT_EQ(prefilter_attempts(), before) << round;
    }
    EXPECT_FALSE(fired(game));
}

TEST_F(known_line_test, a_known_line_fires_its_action_every_time_with_its_captures) {
    run_input_line("#action {%0 hits you} {#nop %0}", game);
    run_input_line("#substitute {%0 hits you.} {%0 hits you!}", game);   // before the actions: #presub
    for (int round = 0; round < 3; ++round) {
        std::strcpy(arg_slots[0], "-");
        std::size_t fired_before = actions_fired(), attempts_before = prefilter_attempts();
        EXPECT_EQ(steps("The orc hits you.", game), "The orc hits you!");
        EXPECT_EQ(actions_fired(), fired_before + 1) << round;
        EXPECT_STREQ(arg_slots[0], "The orc") << round;
        // From the third time on, the outcome is known: nothing is matched.
        EXPECT_EQ(prefilter_attempts() == attempts_before, round > 1) << round;
    }
}

TEST_F(known_line_test, an_empty_capture_comes_back_empty) {
    run_input_line("#action {%0 hits you.} {#nop %0}", game);
    // Every entry of the table has held a capture of ten letters before (each is found
    // once too, so that the table stays open to every line).
    for (int i = 0; i < 16384; ++i) {
        std::string filler = "x" + std::to_string(100000000 + i) + " hits you.";
        for (int round = 0; round < 3; ++round) steps(filler.c_str(), game);
    }
    for (int round = 0; round < 3; ++round) {
        std::strcpy(arg_slots[0], "-");
        steps(" hits you.", game);
        EXPECT_STREQ(arg_slots[0], "") << round;
    }
}

TEST_F(known_line_test, an_action_that_changes_a_list_lets_the_rest_of_the_steps_run) {
    // The action reads a command file. At first the file adds nothing, so the line is kept as
    // unchanged; then it adds the substitute that the same line then meets.
    settings.presub_on = 0;   // the action before the substitutes
    const std::string file =
        (std::filesystem::temp_directory_path() / ("gorven-known-" + std::to_string(getpid()) + ".cmd")).string();
    auto write = [&](const char* content) { std::ofstream(file) << content; };
    write("#nop\n");
    run_input_line(("#action {orc} {#read " + file + "}").c_str(), game);
    steps("an orc", game);
    EXPECT_EQ(steps("an orc", game), "an orc");
    write("#nop\n#substitute {orc} {troll}\n");
    EXPECT_EQ(steps("an orc", game), "troll");
    std::filesystem::remove(file);
    settings.presub_on = 1;
}

// A text that reads a slot the line's own pattern did not set reads what an alias call left
// there; a later call with other words must change what the line becomes.
TEST_F(known_line_test, a_text_that_reads_a_slot_set_before_the_line_reads_it_anew) {
    struct row {
        const char* what;
        std::vector<const char*> definitions;
        const char* line;
        std::string first, second;   // the line and its styles with slot 3 "c", then "f"
    } cases[] = {
        {"a substitute's text", {"#substitute {orc} {%3 orc}"}, "orc", "c orc runs", "f orc runs"},
        // Its pattern holds $3 as text; what it colours is slot 3.
        {"a highlight's text", {"#highlight {bold} {$3}"}, "c f $3", "c f $3 runs 0:15 1:7", "c f $3 runs 2:15 3:7"},
        // The action (before the substitutes) calls an alias with slot 3, which fills slots 1 to 3.
        {"an action's command",
         {"#presub", "#alias {y} {#nop}", "#action {orc} {y %3 %3 %3}", "#substitute {orc} {%1 orc}"}, "orc",
         "c orc runs", "f orc runs"},
    };
    run_input_line("#alias {x} {#nop}", game);
    for (const auto& c : cases) {
        reset_known_lines();
        for (const char* d : c.definitions) run_input_line(d, game);
        run_input_line("x a b c", game);
        for (int round = 0; round < 3; ++round) EXPECT_EQ(styled_steps(c.line), c.first) << c.what << " " << round;
        run_input_line("x d e f", game);
        EXPECT_EQ(styled_steps(c.line), c.second) << c.what;
        settings.presub_on = 1;
        for (const char* undo : {"#unaction {*}", "#unsubstitute {*}", "#unhighlight {*}"}) run_input_line(undo, game);
    }
}

// The same random run of lines and changes, once as it is and once with the table forgotten
// before every line (every line through every step): the lines, their styles, the slots and
// what the actions did must agree throughout. Besides the lists, the changes are what a player
// changes without touching one: the slots (alias calls, #loop), variables, the switches and
// the active session.
struct random_run_result {
    std::vector<std::string> trace;
    std::size_t attempts;   // full pattern matches tried
    int bare_lines = 0;     // lines that came while the game had no definition at all
};
// empty_often: the run starts with no definition, and now and then every one is removed, so
// lines come with no definition at all and the first one defined afterwards must count.
static random_run_result random_run(bool forget_each_line, bool empty_often = false) {
    reset_client();
    known_lines_least_definitions = 0;
    session_record* game = session_create("game", "", -1);
    session_create("other", "", -1);
    active_session = game;
    const char* lines[] = {"The orc hits you.", "Bob tells you 'hi'", "You are hungry.", "Rain falls.",
                           "The troll hits you.", "Bob leaves north.", "Password:", "Ann picks up a sword.",
                           "An orc grunts.", "Pay $2 now."};
    const char* changes[] = {
        "#action {orc} {#math {orcs} {$orcs+1}}", "#action {%0 tells you %1} {#var said %1}", "#unaction {orc}",
        "#substitute {hungry} {starving}", "#unsubstitute {hungry}", "#highlight {bold} {Bob}",
        "#unhighlight {Bob}", "#action {$who hits} {#math {hits} {$hits+1}}", "#var who troll", "#var who orc",
        "#antisubstitute {Rain}", "#unantisubstitute {Rain}", "#gag {leaves}", "#ignore", "#togglesubs",
        // A substitute with captures stores them; highlights that colour a line in five places.
        "#substitute {%0 picks up %1} {[LOOT] %0 %1}", "#unsubstitute {%0 picks up %1}", "#highlight {faint} {orc}",
        "#highlight {reverse} {hits}", "#highlight {italic} {you}", "#highlight {blink} {The}", "#highlight {1} {.}",
        "#unhighlight {.}", "#highlight {14} {$who}",
        // Actions whose commands change no list: the line stays known and they run each time.
        "#action {%0 hits you.} {#nop %0}", "#unaction {%0 hits you.}", "#action {%0 leaves %1.} {#loop {1,2} {#nop}}",
        "#presub", "#action {You are %0.} {#unsubstitute {hungry}}",
        // The slots, through alias calls with other words and #loop; a variable only texts read.
        "x a now c", "x d Pay f", "x g", "#loop {1,3} {#nop}", "#loop {2,1} {#nop}", "#math {n} {$n+1}",
        "#substitute {grunts} {grunts at %3 %0 $n}", "#unsubstitute {grunts}", "#highlight {bold} {$2}",
        "#unhighlight {$2}", "#action {grunts} {y %1 %1 %1}", "#unaction {grunts}", "#substitute {Pay} {%1 pays}",
        "#highlight {reverse} {%1}", "#unhighlight {%1}",
        // The active session.
        "#game", "#other",
    };
    // Each firing counts up, so that a firing missed shows even where it changes nothing else.
    run_input_line("#var orcs 0", game);
    run_input_line("#var hits 0", game);
    run_input_line("#var n 0", game);
    run_input_line("#alias {x} {#nop}", game);
    run_input_line("#alias {y} {#nop}", game);
    // Replaced by the same text: its runs still become one.
    if (!empty_often) run_input_line("#substitute {Bob leaves north.} {Bob leaves north.}", game);
    std::mt19937 rng(4711);
    std::vector<std::string> trace;
    int bare_lines = 0;
    for (int step = 0; step < 3000; ++step) {
        if (empty_often && rng() % 16 == 0) {
            for (const char* undo : {"#unaction {*}", "#unsubstitute {*}", "#unantisubstitute {*}", "#unhighlight {*}"})
                run_input_line(undo, game);
            continue;
        }
        if (rng() % 4 == 0) {
            run_input_line(changes[rng() % std::size(changes)], game);
            continue;
        }
        if (forget_each_line) reset_known_lines();
        char line[text_cap];
        copy_text(line, sizeof line, lines[rng() % std::size(lines)]);
        // The server's own colours: the line's first style, and a second one part-way.
        style_runs runs;
        style_push(runs, 0, style_from_pc_attribute(static_cast<unsigned char>(1 + rng() % 7)));
        if (rng() % 2) style_push(runs, rng() % 12, style_from_pc_attribute(static_cast<unsigned char>(9 + rng() % 7)));
        settings.input_echo = 1;
        bool bare = !game->actions->next && !game->substitutes->next && !game->antisubs->next && !game->highlights->next;
        bare_lines += bare ? 1 : 0;
        process_server_line(line, runs, game);
        std::string seen = line + std::string(" runs");
        for (const style_run& r : runs) seen += " " + std::to_string(r.start) + ":" + std::to_string(pc_attribute_of(r.style));
        seen += std::string(" echo ") + std::to_string(settings.input_echo) + " fired " + std::to_string(actions_fired()) +
                " slots";
        for (const char* slot : arg_slots) seen += std::string(" |") + slot;
        seen += " vars";
        for (const list_entry* v = game->variables->next.get(); v; v = v->next.get()) seen += " " + v->key + "=" + v->value;
        trace.push_back(seen);
    }
    return {trace, prefilter_attempts(), bare_lines};
}

TEST(known_lines, results_equal_those_of_every_line_through_every_step) {
    for (bool empty_often : {false, true}) {
        random_run_result remembered = random_run(false, empty_often);
        random_run_result plain = random_run(true, empty_often);
        ASSERT_EQ(remembered.trace.size(), plain.trace.size());
        for (std::size_t i = 0; i < plain.trace.size(); ++i)
            ASSERT_EQ(remembered.trace[i], plain.trace[i]) << "line " << i << " empty_often " << empty_often;
        // The table gave outcomes again: the run with it matched less.
        EXPECT_LT(remembered.attempts, plain.attempts) << empty_often;
        if (empty_often) {
            EXPECT_GT(remembered.bare_lines, 100);
        }
    }
    reset_client();
}
