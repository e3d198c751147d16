// The line editor, key by key, as the main loop feeds it: the cursor is put back at the
// editing column before every key.
#include "console/editor.h"

#include <string>
#include <vector>

#include "console/cells.h"
#include "console/headless.h"
#include "console/screen.h"
#include "base/settings.h"
#include "session/session.h"
#include "support/fixture.h"

namespace {

// Extended keys are two bytes, 224 followed by a key code, passed to edit_key as one string.
const std::string up = "\xe0\x48", down = "\xe0\x50";

// Returns what edit_key returns: 1 when the key ended the line, 0 for ordinary editing. The
// default empty history stands for having no session.
int press(const std::string& key, std::span<const std::string> history = {}) {
    set_cursor(editor.input_col, input_row());
    return edit_key(key.c_str(), history);
}

// Just the last key's result survives, so an Enter in the middle of the list would go unnoticed by
// the caller.
int press_all(const std::vector<std::string>& keys, std::span<const std::string> history = {}) {
    int result = 0;
    for (const auto& k : keys) result = press(k, history);
    return result;
}

struct editor_test : client_test {};

const std::string left = "\xe0\x4b", right = "\xe0\x4d", home = "\xe0\x47", end = "\xe0\x4f";
const std::string del = "\xe0\x53", word_left = "\xe0\x73", word_right = "\xe0\x74";
const std::string ctrl_a = "\x01", ctrl_e = "\x05", ctrl_k = "\x0b", ctrl_u = "\x15", ctrl_w = "\x17";

// Each text typed one byte at a time, as the keyboard delivers a UTF-8 character.
std::vector<std::string> typed(const std::string& text) {
    // Splits by bytes, not characters, so the editor itself has to join the bytes of a UTF-8
    // character.
    std::vector<std::string> keys;
    for (char c : text) keys.emplace_back(1, c);
    return keys;
}

// Lets a table row join typed text with named keys. The left side is taken by value because it is
// extended and returned.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Literals such as "a\xc3\xa9" "b" are split on purpose: a hex escape takes every hex digit that
// follows, so an adjoining b would become part of it.
TEST_F(editor_test, editing_keys) {
    struct {
        std::vector<std::string> keys;
        int echo;
        // Ctrl-K cuts from the cursor to the end, but Ctrl-U empties the whole line, including
        // text after the cursor. Ctrl-W removes the word before the cursor together with blanks
        // after it: from "one two  " it leaves "one ".
        const char* line;   // input_line afterwards
        // Trailing blanks do not appear in the row text, so "one " is expected as "one". With echo
        // 0 the line is kept but the row stays empty.
        const char* shown;  // the input row afterwards
        // Counts screen columns, not bytes or characters: a, a wide character and b end at column
        // 4, although they are five bytes.
        int col;
        // Moving or deleting past either end of the line is silent; unknown keys beep once each.
        int beeps;
        int result;         // of the last key
    } cases[] = {
        {typed("abc"), 1, "abc", "abc", 3, 0, 0},
        {typed("ab\b"), 1, "a", "a", 1, 0, 0},
        {{"\b"}, 1, "", "", 0, 0, 0},
        {typed("abcd"), 0, "abcd", "", 4, 0, 0},
        {typed("no\x1bp"), 1, "no^p", "no^p", 4, 0, 0},
        {typed("x") + std::vector<std::string>{left} + typed("y"), 1, "yx", "yx", 1, 0, 0},
        {typed("abc") + std::vector<std::string>{left, left, del}, 1, "ac", "ac", 1, 0, 0},
        {typed("abc") + std::vector<std::string>{left, "\b"}, 1, "ac", "ac", 1, 0, 0},
        {typed("abc") + std::vector<std::string>{home} + typed("z"), 1, "zabc", "zabc", 1, 0, 0},
        {typed("abc") + std::vector<std::string>{ctrl_a, ctrl_e} + typed("z"), 1, "abcz", "abcz", 4, 0, 0},
        {typed("abc") + std::vector<std::string>{ctrl_a, end, del}, 1, "abc", "abc", 3, 0, 0},
        {typed("ab") + std::vector<std::string>{left, left, left, "\b", right, right, right}, 1, "ab", "ab", 2, 0, 0},
        {typed("one two") + std::vector<std::string>{home, word_right}, 1, "one two", "one two", 4, 0, 0},
        {typed("one two") + std::vector<std::string>{home, word_right, word_right}, 1, "one two", "one two", 7, 0, 0},
        {typed("one two  three") + std::vector<std::string>{word_left}, 1, "one two  three", "one two  three", 9, 0, 0},
        {typed("one two  three") + std::vector<std::string>{word_left, word_left}, 1, "one two  three", "one two  three", 4, 0, 0},
        {typed("one two") + std::vector<std::string>{left, left, ctrl_k}, 1, "one t", "one t", 5, 0, 0},
        {typed("one two") + std::vector<std::string>{left, left, ctrl_u}, 1, "", "", 0, 0, 0},
        {typed("one two  ") + std::vector<std::string>{ctrl_w}, 1, "one ", "one", 4, 0, 0},
        {typed("one two") + std::vector<std::string>{left, left, ctrl_w}, 1, "one wo", "one wo", 4, 0, 0},
        {typed("a\xc3\xa9" "b") + std::vector<std::string>{left, left}, 1, "a\xc3\xa9" "b", "a\xc3\xa9" "b", 1, 0, 0},
        {typed("a\xc3\xa9" "b") + std::vector<std::string>{left, left, del}, 1, "ab", "ab", 1, 0, 0},
        {typed("a\xc3\xa9") + std::vector<std::string>{"\b"}, 1, "a", "a", 1, 0, 0},
        {typed("a\xe4\xb8\xad" "b"), 1, "a\xe4\xb8\xad" "b", "a\xe4\xb8\xad" "b", 4, 0, 0},  // a wide character takes two
        {typed("a\xe4\xb8\xad" "b") + std::vector<std::string>{left, left}, 1, "a\xe4\xb8\xad" "b", "a\xe4\xb8\xad" "b", 1, 0, 0},
        // The lead byte 224 before a continuation byte is a character, not an extended key.
        {typed("\xe0\xa4\x95") + std::vector<std::string>{left} + typed("x"), 1, "x\xe0\xa4\x95", "x\xe0\xa4\x95", 1, 0, 0},
        // A combining mark goes with its character: one Left steps over both.
        {typed("ae\xcc\x81") + std::vector<std::string>{left} + typed("x"), 1, "axe\xcc\x81", "axe\xcc\x81", 2, 0, 0},
        // Keys the editor does not know beep and leave the line alone.
        {typed("x") + std::vector<std::string>{"\xe0\x3b", "\x02", "\x80"}, 1, "x", "x", 1, 3, 0},
        {typed("a") + std::vector<std::string>{"\xe0\x0d"}, 1, "", "", 0, 0, 1},  // a CR after 224 still ends the line
    };
    for (const auto& c : cases) {
        reset_client();
        // Set after the reset, which would otherwise restore the default echo.
        settings.input_echo = c.echo;
        int result = press_all(c.keys);
        EXPECT_EQ(result, c.result) << c.line;
        EXPECT_STREQ(editor.input_line, c.line);
        EXPECT_EQ(memory_row_text(input_row()), c.shown) << c.line;
        EXPECT_EQ(editor.input_col, c.col) << c.line;
        // press() places the cursor before a key but not after it, so this checks that the
        // editor's own drawing leaves it at the editing column.
        EXPECT_EQ(cursor_col(), c.col) << c.line;
        EXPECT_EQ(headless_stats.beeps, c.beeps) << c.line;
    }
}

TEST_F(editor_test, enter_hands_over_the_line_and_clears_the_row) {
    for (const char* enter : {"\r", "\n"}) {
        reset_client();
        press_all({"a", "b", "c"});
        // Set after the letters, because the first key of a line clears it too; here it must be
        // Enter that does so.
        screen.output_written = 1;
        EXPECT_EQ(press(enter), 1);
        EXPECT_STREQ(editor.entered_line, "abc");
        EXPECT_STREQ(editor.input_line, "");
        EXPECT_EQ(memory_row_text(input_row()), "");
        EXPECT_EQ(editor.input_col, 0);
        EXPECT_EQ(screen.output_written, 0);
        EXPECT_EQ(cursor_row(), input_row());
        EXPECT_EQ(cursor_col(), 0);
    }
    // The line is already empty from the loop, so this shows that Enter on an empty line still
    // ends it and replaces the old "abc" in entered_line.
    EXPECT_EQ(press("\r"), 1);
    EXPECT_STREQ(editor.entered_line, "");
}

TEST_F(editor_test, history_up_and_down) {
    // Slot 0 is the newest entry and an empty string marks an unused slot, so the history here has
    // three entries.
    std::string s[history_size];
    s[0] = "newest";
    s[1] = "second";
    s[2] = "third";
    // Unfinished text that the first Up must replace: the row then shows "newest" without the z.
    press("z", s);
    press(up, s);
    EXPECT_EQ(memory_row_text(input_row()), "newest");
    press(up, s);
    EXPECT_EQ(memory_row_text(input_row()), "second");
    EXPECT_EQ(editor.input_col, 6);
    press(down, s);
    EXPECT_EQ(memory_row_text(input_row()), "newest");
    EXPECT_STREQ(editor.input_line, "newest");
    // history_pos is the slot being shown, with -1 for none, so 0 is the newest entry.
    EXPECT_EQ(editor.history_pos, 0);
    // Down at the newest entry does nothing; typing appends to the recalled text.
    press(down, s);
    EXPECT_EQ(editor.history_pos, 0);
    press("!", s);
    EXPECT_STREQ(editor.input_line, "newest!");
}

TEST_F(editor_test, up_at_the_oldest_entry_writes_it_again_on_a_new_line) {
    std::string s[history_size];
    s[0] = "one";
    s[1] = "two";
    s[2] = "three";
    // Gives row 0 some content, so its loss at the end proves that the whole screen scrolled and
    // not just the input row.
    screen_write_line("banner");
    press_all({up, up, up}, s);
    ASSERT_EQ(editor.history_pos, 2);
    // The next slot is empty, so the position stays at 2 and "three" is written again after a line
    // feed, leaving it on rows 23 and 24.
    press(up, s);
    EXPECT_EQ(editor.history_pos, 2);
    EXPECT_STREQ(editor.input_line, "three");
    // The teletype line feed on the last row moves the whole screen up one row.
    EXPECT_EQ(memory_row_text(23), "three");
    EXPECT_EQ(memory_row_text(24), "three");
    EXPECT_EQ(memory_row_text(0), "");
}

TEST_F(editor_test, up_with_an_empty_history_writes_only_a_line_end) {
    std::string s[history_size];
    // A marker for scrolling: the line end on the last row moves it from row 10 to row 9, though
    // no entry is recalled.
    write_cell(10, 0, 'M', 7);
    press(up, s);
    EXPECT_EQ(memory_char(9, 0), 'M');
    EXPECT_EQ(editor.history_pos, -1);
    EXPECT_EQ(cursor_row(), input_row());
    EXPECT_EQ(cursor_col(), 0);
}

TEST_F(editor_test, up_at_the_last_slot_and_keys_without_a_session_do_nothing) {
    std::string full[history_size];
    for (int i = 0; i < history_size; ++i) full[i] = "h" + std::to_string(i);
    // Every slot is filled, so history_size presses end on the last one, position 14. Unlike a
    // partly filled history, one more Up writes nothing.
    for (int i = 0; i < history_size; ++i) press(up, full);
    ASSERT_EQ(editor.history_pos, 14);
    // Placed after the presses above; if the next Up scrolled the screen, the marker would leave
    // row 10.
    write_cell(10, 0, 'M', 7);
    press(up, full);
    EXPECT_EQ(editor.history_pos, 14);
    EXPECT_EQ(memory_char(10, 0), 'M');
    EXPECT_EQ(memory_row_text(input_row()), "h14");

    reset_client();
    std::string s[history_size];
    s[0] = "x";
    press(down, s);  // no entry shown
    EXPECT_EQ(editor.history_pos, -1);
    EXPECT_STREQ(editor.input_line, "");
    press(up, {});
    EXPECT_EQ(editor.history_pos, -1);
    EXPECT_EQ(cursor_row(), input_row());
}

TEST_F(editor_test, down_without_a_session_at_the_newest_shows_an_empty_line) {
    press_all({"a", "b"});
    // Set by hand, since Up with an empty history cannot reach an entry.
    editor.history_pos = 0;
    press(down, {});
    EXPECT_EQ(editor.history_pos, -1);
    EXPECT_STREQ(editor.input_line, "");
    // Emptying the line also moves the output position down one row. The second Down, from
    // position 3, must leave both the position and this row unchanged.
    EXPECT_EQ(screen.out_row, 1);
    editor.history_pos = 3;
    press(down, {});
    EXPECT_EQ(editor.history_pos, 3);
    EXPECT_EQ(screen.out_row, 1);
}

TEST_F(editor_test, a_long_line_scrolls_sideways_to_keep_the_cursor_in_view) {
    std::string line;
    // The repeating alphabet makes neighbouring characters differ, so a view that is off by one
    // column fails the comparison.
    for (int i = 0; i < 100; ++i) line.push_back(static_cast<char>('A' + i % 26));
    for (const auto& k : typed(line)) press(k);
    // At the end the row shows the last 79 characters and the cursor after them.
    EXPECT_EQ(editor.input_col, 79);
    // The row has 80 columns and the last is kept for the cursor, so 79 of the 100 characters fit
    // and the view starts at 21.
    EXPECT_EQ(memory_row_text(input_row()), line.substr(21));
    // Going left past the first shown character moves the view with the cursor.
    for (int i = 0; i < 90; ++i) press(left);
    EXPECT_EQ(editor.input_col, 0);
    // Ninety steps back from 100 put the cursor at character 10. That is left of the old view
    // start, so the view now begins there and fills all 80 columns.
    EXPECT_EQ(memory_row_text(input_row()), line.substr(10, 80));
    press(home);
    EXPECT_EQ(memory_row_text(input_row()), line.substr(0, 80));
    press(end);
    EXPECT_EQ(editor.input_col, 79);
    press("\b");
    // Deleting at the end does not shift the view: it still starts at 21, now with 78 characters,
    // and the cursor moves back to column 78.
    EXPECT_EQ(memory_row_text(input_row()), line.substr(21, 78));
    EXPECT_EQ(editor.input_col, 78);
}

TEST_F(editor_test, a_full_line_refuses_further_characters_with_a_bell) {
    // The line takes exactly line_max_chars characters without a beep. The next one is dropped
    // with one beep, and a backspace makes room for one more.
    for (std::size_t i = 0; i < line_max_chars; ++i) press("k");
    EXPECT_EQ(headless_stats.beeps, 0);
    press("z");
    EXPECT_EQ(std::string(editor.input_line), std::string(line_max_chars, 'k'));
    EXPECT_EQ(headless_stats.beeps, 1);
    press("\b");
    press("z");
    EXPECT_EQ(std::string(editor.input_line).back(), 'z');
    EXPECT_EQ(std::string(editor.input_line).size(), line_max_chars);
}

TEST_F(editor_test, first_key_of_a_line_clears_output_written) {
    screen.output_written = 1;
    press("a");
    EXPECT_EQ(screen.output_written, 0);
    screen.output_written = 1;
    press("b");
    // The line already holds "a", so an ordinary second key leaves the flag alone. The backspace
    // below clears it even though the line is not empty.
    EXPECT_EQ(screen.output_written, 1);
    press("\b");
    EXPECT_EQ(screen.output_written, 0);
}

}  // namespace
