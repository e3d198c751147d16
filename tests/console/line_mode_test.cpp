// Line mode: the text a shown line becomes (plain or with SGR codes, never a control byte),
// lines cut at their ends with a prompt kept until a flush, the input line of reader mode
// brought up to date with as little as it takes, and the status said only when it changes
// or is asked for. The whole road runs through the screen and the headless flush.
#include "console/line_mode.h"

#include <string>
#include <vector>

#include "console/cells.h"
#include "console/editor.h"
#include "console/headless.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "base/settings.h"
#include "base/style.h"
#include "base/text.h"
#include "support/fixture.h"

namespace {

struct line_mode_test : client_test {
    // What the terminal gets at the next flush.
    std::string flushed() {
        terminal_flush();
        std::string out = headless_line_output;
        headless_line_output.clear();
        return out;
    }
    void type(const std::string& keys) {
        for (char c : keys) {
            char key[2] = {c, '\0'};
            edit_key(key, {});
        }
    }
};

TEST_F(line_mode_test, format_plain_and_coloured) {
    text_style red = style_from_pc_attribute(4);
    text_style bright_on_blue{palette_colour(9), palette_colour(4), style_bold};
    text_style cube{palette_colour(196), {}, style_underline};
    text_style rgb{rgb_colour(1, 2, 3), {}, 0};
    struct {
        const char* label;
        std::string text;
        style_runs runs;
        bool colours;
        std::string expected;
    } cases[] = {
        {"ascii", "hello world", {}, false, "hello world"},
        {"utf8 kept", "caf\xc3\xa9 \xe2\x95\x90", {}, false, "caf\xc3\xa9 \xe2\x95\x90"},
        {"a byte that is not utf8 is its cp437 glyph", "\xcd", {}, false, "\xe2\x95\x90"},
        {"escape byte never reaches the terminal", "a\x1b[2Jb", {}, false, "a\xe2\x86\x90[2Jb"},
        {"bell and tab as glyphs", "\a\t", {}, false, "\xe2\x80\xa2\xe2\x97\x8b"},
        {"C1 control replaced", "x\xc2\x9b" "1m", {}, false, "x\xef\xbf\xbd" "1m"},
        {"line end bytes dropped", "ab\r", {}, false, "ab"},
        {"marker stripped when plain", "\x01\x0e#Ok.", {}, false, "#Ok."},
        {"marker coloured", "\x01\x0e#Ok.", {}, true, "\033[0;1;33m#Ok.\033[0m"},
        {"runs plain", "red plain", {{0, red}, {4, text_style{}}}, false, "red plain"},
        {"runs coloured", "red plain", {{0, red}, {4, text_style{}}}, true, "\033[0;31mred \033[0mplain"},
        {"bright on blue", "x", {{0, bright_on_blue}}, true, "\033[0;1;91;44mx\033[0m"},
        {"cube colour", "x", {{0, cube}}, true, "\033[0;4;38;5;196mx\033[0m"},
        {"rgb colour", "x", {{0, rgb}}, true, "\033[0;38;2;1;2;3mx\033[0m"},
        {"default style writes no code", "x", {}, true, "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_mode_format(c.text.data(), c.text.size(), c.runs.empty() ? nullptr : &c.runs, 7, c.colours),
                  c.expected)
            << c.label;
    }
}

TEST_F(line_mode_test, batch_writes_each_line_once_and_a_prompt_at_the_flush) {
    line_mode.kind = line_mode_kind::batch;
    screen_write_line("first");
    screen_write_line("");
    screen_write("HP 100> ");
    EXPECT_EQ(headless_line_output, "");
    EXPECT_EQ(flushed(), "first\n\nHP 100> \n");
    screen_write("half ");
    screen_write_line("whole");
    EXPECT_EQ(flushed(), "half whole\n");
    EXPECT_EQ(flushed(), "");
    // A message's own line ends make no empty lines; the grid still has every row.
    screen_write_line("\n#Ok. Gorven-char is now {/}\n");
    EXPECT_EQ(flushed(), "#Ok. Gorven-char is now {/}\n");
    EXPECT_EQ(memory_row_text(2), "HP 100> half whole");
}

TEST_F(line_mode_test, a_line_taken_back_before_it_went_out_is_not_written) {
    line_mode.kind = line_mode_kind::batch;
    screen_write_line("before");
    // A prompt shown, then taken back for its longer form before the terminal got it.
    screen_write_line("HP 100>");
    ASSERT_TRUE(screen_take_back_line(screen_last_line_mark()));
    screen_write_line("HP 100> you feel better");
    EXPECT_EQ(flushed(), "before\nHP 100> you feel better\n");
    // Once written, a line stays written: the longer form says only what it adds.
    screen_write_line("HP 90>");
    EXPECT_EQ(flushed(), "HP 90>\n");
    ASSERT_TRUE(screen_take_back_line(screen_last_line_mark()));
    screen_write_line("HP 90> ouch");
    EXPECT_EQ(flushed(), " ouch\n");
    EXPECT_EQ(memory_row_text(2), "HP 90> ouch");
}

TEST_F(line_mode_test, a_prompt_that_goes_on_after_it_went_out_says_only_what_it_adds) {
    // Each step: a line the screen shows (a plain line, a prompt kept open as the game's
    // pipeline keeps it, or the longer form of the prompt before, taken back when it can be,
    // which may stay open in turn), then whether the terminal gets it at once (flush) and
    // what it gets.
    enum shown { line, open, again, again_open };
    struct step {
        shown how;
        const char* text;
        bool flush;
        const char* expected;
    };
    const struct {
        const char* name;
        line_mode_kind kind;
        std::vector<step> steps;
    } cases[] = {
        {"continued once", line_mode_kind::batch, {{open, "ab", true, "ab\n"}, {again, "abcd", true, "cd\n"}, {line, "next", true, "next\n"}}},
        // Without the pipeline's word that it stays open: the last line written is what it says.
        {"continued, not kept", line_mode_kind::batch, {{line, "ab", true, "ab\n"}, {again, "abcd", true, "cd\n"}}},
        {"continued twice", line_mode_kind::batch,
         {{open, "ab", true, "ab\n"}, {again_open, "abc", true, "c\n"}, {again, "abcd", true, "d\n"}}},
        // The second part taken back before it went out: the third still says only what is new.
        {"taken back before the flush", line_mode_kind::batch,
         {{open, "ab", true, "ab\n"}, {again_open, "abc", false, ""}, {again, "abcd", true, "cd\n"}}},
        {"taken back before it went out at all", line_mode_kind::batch, {{open, "ab", false, ""}, {again, "abcd", true, "abcd\n"}}},
        {"nothing added", line_mode_kind::batch, {{open, "ab", true, "ab\n"}, {again, "ab", true, ""}, {line, "next", true, "next\n"}}},
        // Another line between: the screen draws the whole line again, line mode the rest.
        {"a line between", line_mode_kind::batch,
         {{open, "ab", true, "ab\n"}, {line, "#Ok.", true, "#Ok.\n"}, {again, "abcd", true, "cd\n"}}},
        {"a line between, one flush", line_mode_kind::batch,
         {{open, "ab", false, ""}, {line, "#Ok.", false, ""}, {again, "abcd", true, "ab\n#Ok.\ncd\n"}}},
        // A longer form that does not begin with what was said is said whole.
        {"changed on the way", line_mode_kind::batch, {{open, "ab", true, "ab\n"}, {again, "xbcd", true, "xbcd\n"}}},
        {"reader", line_mode_kind::reader, {{open, "HP>", true, "HP>\r\n"}, {again, "HP> ouch", true, " ouch\r\n"}}},
    };
    for (const auto& k : cases) {
        reset_line_mode();
        headless_line_output.clear();
        line_mode.kind = k.kind;
        unsigned long long prompt_mark = 0;  // the mark the pipeline keeps for the open line
        for (const auto& s : k.steps) {
            if (s.how == again || s.how == again_open) screen_take_back_line(prompt_mark);
            screen_write_line(s.text);
            if (s.how == open || s.how == again_open) screen_keep_open_line(screen_last_line_mark());
            if (s.how != line || prompt_mark == 0) prompt_mark = screen_last_line_mark();
            if (s.flush) {
                EXPECT_EQ(flushed(), s.expected) << k.name << ": " << s.text;
            }
        }
    }
}

TEST_F(line_mode_test, runs_follow_their_line_when_a_text_holds_several) {
    line_mode.kind = line_mode_kind::batch;
    line_mode.colours = 1;
    text_style red = style_from_pc_attribute(4);
    std::string text = "ab\ncd\n";
    style_runs runs = {{1, red}, {4, text_style{}}};
    line_mode_add(text.data(), text.size(), &runs, 7);
    EXPECT_EQ(line_mode_take_output(), "a\033[0;31mb\033[0m\n\033[0;31mc\033[0md\n");
}

TEST_F(line_mode_test, nothing_is_written_while_echo_is_off_or_out_of_line_mode) {
    screen_write_line("full screen");
    EXPECT_EQ(flushed(), "");
    line_mode.kind = line_mode_kind::batch;
    settings.output_echo = 0;
    screen_write_line("hidden");
    EXPECT_EQ(flushed(), "");
}

TEST_F(line_mode_test, reader_keeps_the_typed_line_below_each_new_line) {
    line_mode.kind = line_mode_kind::reader;
    type("hel");
    EXPECT_EQ(flushed(), "hel");
    screen_write_line("server line 1");
    screen_write_line("server line 2");
    // The half-typed line is cleared once, the lines written, the typed line again after them.
    EXPECT_EQ(flushed(), "\r\033[Kserver line 1\r\nserver line 2\r\nhel");
    type("lo");
    EXPECT_EQ(flushed(), "lo");
    EXPECT_EQ(memory_row_text(input_row()), "hello");
    // Nothing typed: a line needs no clearing.
    edit_key("\r", {});
    EXPECT_EQ(flushed(), "\b\b\b\b\b\033[K");
    screen_write_line("after");
    EXPECT_EQ(flushed(), "after\r\n");
}

TEST_F(line_mode_test, reader_input_changes_write_only_what_changed) {
    line_mode.kind = line_mode_kind::reader;
    const std::string left = "\xe0K", home = "\xe0G";
    struct step {
        std::string keys;
        std::string expected;
    } steps[] = {
        {"abc", "abc"},
        {"\b", "\b\033[K"},                     // Backspace at the end
        {" ", " "},                             // a trailing blank counts
        // The cursor moves: the line is written again (blanks past the cursor are not) and
        // the cursor put back.
        {left + left, "\rab\033[K\033[1D"},
        {"X", "\raXb\033[K\033[1D"},           // typed in the middle
        {home, "\raXb\033[K\033[3D"},
    };
    for (const auto& s : steps) {
        if (s.keys.size() == 2 && static_cast<unsigned char>(s.keys[0]) == key_extended) edit_key(s.keys.c_str(), {});
        else if (s.keys == left + left) {
            edit_key(left.c_str(), {});
            edit_key(left.c_str(), {});
        } else type(s.keys);
        EXPECT_EQ(flushed(), s.expected) << testing::PrintToString(s.keys);
    }
}

TEST_F(line_mode_test, reader_hides_a_password_as_the_screen_does) {
    line_mode.kind = line_mode_kind::reader;
    settings.input_echo = 0;
    type("secret");
    std::string out = flushed();
    EXPECT_EQ(out.find("secret"), std::string::npos) << out;
}

TEST_F(line_mode_test, status_line_and_rows_are_said_when_their_text_changes) {
    line_mode.kind = line_mode_kind::batch;
    copy_text(screen.status_text, sizeof screen.status_text, "HP 100");
    redraw_status_line();
    redraw_status_line();  // the same text again says nothing
    EXPECT_EQ(flushed(), "Status line: HP 100\n");
    screen.status_text[0] = '\0';
    redraw_status_line();
    EXPECT_EQ(flushed(), "");  // an emptied status line says nothing
    copy_text(screen.status_text, sizeof screen.status_text, "HP 100");
    redraw_status_line();
    EXPECT_EQ(flushed(), "Status line: HP 100\n");
    screen_set_area_rows(2);
    screen_draw_area_row(1, "Mana 50");
    screen_draw_area_row(1, "Mana 50");
    screen_draw_area_row(0, "\x01\x0eRoom: Hall");
    EXPECT_EQ(flushed(), "Status row 2: Mana 50\nStatus row 1: Room: Hall\n");
    // Out of line mode the rows are drawn and nothing said.
    line_mode.kind = line_mode_kind::off;
    copy_text(screen.status_text, sizeof screen.status_text, "HP 90");
    redraw_status_line();
    screen_draw_area_row(1, "Mana 40");
    EXPECT_EQ(flushed(), "");
    EXPECT_EQ(memory_row_text(status_row()), "HP 90");
}

}  // namespace
