/*
 * Tests how a typed line with a ! reference becomes an earlier line and how the session's history
 * array is kept. record_history puts a line at index 0 and moves the others up, so the tests seed
 * their entries oldest first. expand_history rewrites the line buffer in place and records what
 * the line became, so each expansion also shifts the numbers the next one sees. cmd_history prints
 * the same array, and shown_lines reads that output back.
 */
#include "aids/history.h"
#include "commands/history.h"

#include <cstring>
#include <string>

#include "aids_fixture.h"
#include "console/cells.h"
#include "console/screen.h"
#include "base/text.h"

using history_test = aids_test;

namespace {
struct expansion_case {
    const char* typed;
    const char* expected;
};

// Runs one typed line through the history step and returns the line it became.
std::string expand(const char* typed, session_record* s) {
    char line[text_cap];
    copy_text(line, sizeof line, typed);
    expand_history(line, s);
    return line;
}
}  // namespace

TEST_F(history_test, references_with_two_entries) {
    // A reference counts only at the start of the line, after blanks that the expansion drops;
    // what follows it is kept, so !!x gives lookx. The prefix search minds case, which leaves !L
    // as typed.
    const expansion_case cases[] = {
        {"!!", "look"},          {"!1", "north"},      {"!1 smile", "north smile"},
        {"!n", "north"},         {"!", "look"},        {"!!x", "lookx"},
        {"!! at me", "look at me"}, {"   !!", "look"}, {"\t!1", "north"},
        {"!lo", "look"},         {"!L", "!L"},         {"!z", "!z"},
        {"!2", "!2"},            {"!0", "look"},       {"say !!", "say !!"},
        {"  plain", "  plain"},
    };
    session_record* s = add_session("a");
    for (const auto& c : cases) {
        // Every expansion leaves its result in the history, so without this !2 would find an entry
        // from the case before instead of staying as typed.
        for (auto& entry : s->history) entry.clear();
        record_history("north", s);
        record_history("look", s);
        EXPECT_EQ(expand(c.typed, s), c.expected) << c.typed;
        // The line as it became is recorded in front, the others move up.
        EXPECT_EQ(s->history[0], c.expected) << c.typed;
        EXPECT_EQ(s->history[1], "look") << c.typed;
        EXPECT_EQ(s->history[2], "north") << c.typed;
    }
}

TEST_F(history_test, numbers_with_a_full_history) {
    const expansion_case cases[] = {
        {"!12", "line 12"},
        {"!14 west", "line 14 west"},
        {"!15", "!15"},
        {"!007", "line 7"},
        {"!99999999999999999999999", "!99999999999999999999999"},
    };
    session_record* s = add_session("a");
    for (const auto& c : cases) {
        // Counting down puts line i at index i, and refilling all 15 entries pushes out what the
        // previous case recorded.
        for (int i = history_size - 1; i >= 0; --i) record_history(("line " + std::to_string(i)).c_str(), s);
        EXPECT_EQ(expand(c.typed, s), c.expected) << c.typed;
    }
}

TEST_F(history_test, empty_history_leaves_references_as_typed) {
    session_record* s = add_session("a");
    for (const char* typed : {"!!", "!0", "!x", "!"}) {
        for (auto& entry : s->history) entry.clear();
        EXPECT_EQ(expand(typed, s), typed);
        EXPECT_EQ(s->history[0], typed);
        EXPECT_TRUE(s->history[1].empty());
    }
}

TEST_F(history_test, prefix_search_stops_at_the_first_missing_entry) {
    session_record* s = add_session("a");
    record_history("kill orc", s);
    record_history("look", s);
    record_history("north", s);
    EXPECT_EQ(expand("!k", s), "kill orc");
    // The newest match wins.
    record_history("kiss troll", s);
    EXPECT_EQ(expand("!ki", s), "kiss troll");
    // Two kiss troll entries now stand in front, the recorded one and the expansion's, and the
    // longer prefix has to pass both.
    EXPECT_EQ(expand("!kill", s), "kill orc");
}

TEST_F(history_test, expansion_too_long_for_the_buffer_is_cut) {
    session_record* s = add_session("a");
    std::string entry(1000, 'e');
    record_history(entry.c_str(), s);
    std::string typed = "!!" + std::string(500, 't');
    char line[text_cap];
    copy_text(line, sizeof line, typed.c_str());
    expand_history(line, s);
    // 1000 characters from the entry and 500 typed ones exceed line_max_chars; the entry stays
    // whole and the tail is cut.
    EXPECT_EQ(std::strlen(line), line_max_chars);
    EXPECT_EQ(std::string(line), entry + std::string(line_max_chars - entry.size(), 't'));
}

TEST_F(history_test, sixteenth_line_pushes_the_oldest_out) {
    session_record* s = add_session("a");
    for (int i = 1; i <= 16; ++i) record_history(("cmd" + std::to_string(i)).c_str(), s);
    EXPECT_EQ(s->history[0], "cmd16");
    // Sixteen lines go into 15 entries: cmd1 is gone and cmd2 sits at index 14.
    EXPECT_EQ(s->history[history_size - 1], "cmd2");
    cmd_history("", s);
    auto lines = shown_lines();
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines.front(), "14 cmd2");
    // The list runs oldest first, so position 5 is number 14 - 5 = 9.
    EXPECT_EQ(lines[5], " 9 cmd7");
    EXPECT_EQ(lines.back(), " 0 cmd16");
    EXPECT_EQ(memory_attr(status_row(), 0), 112);
}

TEST_F(history_test, listing_without_entries_or_session) {
    add_session("a");
    cmd_history("", active_session);
    EXPECT_TRUE(shown_lines().empty());

    cmd_history("", nullptr);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"#NO SESSION ACTIVE => NO HISTORY DUMMY!"});
}

TEST_F(history_test, empty_line_is_not_recorded) {
    session_record* s = add_session("a");
    record_history("look", s);
    record_history("", s);
    EXPECT_EQ(s->history[0], "look");
    EXPECT_TRUE(s->history[1].empty());
}
