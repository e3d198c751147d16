/*
 * Tests the walk a session remembers: a ring of direction letters in path_moves, with path_start
 * at the oldest and path_count telling how many are valid. Moves come in as command words through
 * record_path_move, as letters through add_path_move, by cmd_map, or from typed lines that are
 * sent. The path commands then show, shorten, empty or save the walk, and the tests compare the
 * ring, the screen and the sent bytes with what each step should leave.
 */
#include "aids/path.h"
#include "commands/paths.h"

#include <cstdio>
#include <string>

#include "aids_fixture.h"
#include "command/dispatch.h"
#include "command/parser.h"
#include "console/cells.h"
#include "base/settings.h"

using path_test = aids_test;

namespace {
// Reads oldest first and wraps at the end of the ring: with path_start 3 and 50 moves, i = 47
// reads slot 0.
std::string letters_of(const session_record* s) {
    std::string letters;
    for (int i = 0; i < s->path_count; ++i) letters += s->path_moves[(s->path_start + i) % path_ring_size];
    return letters;
}
}  // namespace

TEST_F(path_test, command_words_that_record_a_move) {
    // A word counts when it is a lower-case beginning of a direction's name, so nort is n while nw
    // and northx record nothing; the empty word counts as north.
    const struct {
        const char* word;
        const char* recorded;
    } cases[] = {
        {"n", "n"},    {"no", "n"},   {"nor", "n"}, {"nort", "n"}, {"north", "n"}, {"e", "e"},
        {"east", "e"}, {"s", "s"},    {"so", "s"},  {"south", "s"}, {"w", "w"},    {"west", "w"},
        {"u", "u"},    {"up", "u"},   {"d", "d"},   {"do", "d"},   {"dow", "d"},   {"down", "d"},
        {"", "n"},     {"nw", ""},    {"N", ""},    {"North", ""}, {"northx", ""}, {"look", ""},
    };
    session_record* s = add_session("a");
    for (const auto& c : cases) {
        s->path_start = s->path_count = 0;
        record_path_move(c.word, s);
        EXPECT_EQ(letters_of(s), c.recorded) << '"' << c.word << '"';
    }
}

TEST_F(path_test, reverse_letters) {
    // A letter that is no lower-case direction has no reverse and gives a space.
    const char pairs[][2] = {{'n', 's'}, {'e', 'w'}, {'s', 'n'}, {'w', 'e'}, {'u', 'd'},
                             {'d', 'u'}, {'x', ' '}, {'N', ' '}, {' ', ' '}};
    for (const auto& p : pairs) EXPECT_EQ(reverse_direction(p[0]), p[1]) << p[0];
}

TEST_F(path_test, ring_keeps_the_newest_fifty_oldest_first) {
    session_record* s = add_session("a");
    std::string all;
    for (int i = 0; i < 53; ++i) {
        char letter = "neswud"[i % 6];
        add_path_move(letter, s);
        all += letter;
    }
    EXPECT_EQ(s->path_count, path_ring_size);
    // 53 moves into 50 places overwrite the three oldest, n, e and s, so the walk begins with w.
    std::string newest = all.substr(3);
    EXPECT_EQ(letters_of(s), newest);
    cmd_path("", s);
    EXPECT_EQ(memory_row_text(0), "#PATH YOU WENT:" + newest);

    cmd_savepath("walk", s);
    const list_entry* alias = list_find(s->aliases.get(), "walk");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->value, newest);
    EXPECT_EQ(letters_of(s), newest);
}

TEST_F(path_test, sent_moves_show_and_return_walks_back) {
    session_record* s = add_session("a");
    type_line("north;north;east");
    // sent() gives only what was sent since the previous call, so the check after cmd_return sees
    // the w alone.
    EXPECT_EQ(sent(), "north\n\rnorth\n\reast\n\r");
    cmd_path("", s);
    EXPECT_EQ(last_line(), "#PATH YOU WENT:nne");

    cmd_return("", s);
    // Only the reverse letter goes out: no echo, no message, not recorded.
    EXPECT_EQ(sent(), "w\n\r");
    EXPECT_EQ(letters_of(s), "nn");
    EXPECT_EQ(shown_lines().size(), 1u);
}

TEST_F(path_test, speedwalk_arguments_and_case) {
    session_record* s = add_session("a");
    type_line("2ne");
    // The digit repeats just the letter after it: n twice, then e once.
    EXPECT_EQ(letters_of(s), "nne");
    type_line("north and more;NORTH;;up");
    // The command word alone counts; upper case is sent but not a move; the empty command
    // between the two ; counts as north.
    EXPECT_EQ(letters_of(s), "nnennu");
}

TEST_F(path_test, return_logs_the_letter_with_a_line_feed) {
    session_record* s = add_session("a");
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    // The session takes over the stream; log stays a plain pointer for reading back and must not
    // be closed here.
    s->log_file.reset(log);
    add_path_move('u', s);
    cmd_return("", s);
    EXPECT_EQ(sent(), "d\n\r");
    // A stream switched from writing to reading needs a flush or a reposition in between, and the
    // reading has to begin at the start.
    std::fflush(log);
    std::rewind(log);
    char buffer[16] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, log);
    EXPECT_EQ(std::string(buffer, n), "d\n");
}

TEST_F(path_test, unpath_return_and_mark) {
    session_record* s = add_session("a");
    // Empty path: nothing happens and nothing is shown.
    cmd_unpath("", s);
    cmd_return("", s);
    EXPECT_TRUE(shown_lines().empty());
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(s->path_count, 0);

    add_path_move('n', s);
    add_path_move('e', s);
    cmd_unpath("", s);
    EXPECT_EQ(letters_of(s), "n");
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"OK. FORGOT THAT MOVE."});

    // With n already there, 60 more moves overfill the ring, so cmd_mark must also reset a start
    // that has moved.
    for (int i = 0; i < 60; ++i) add_path_move('s', s);
    cmd_mark("", s);
    EXPECT_EQ(s->path_start, 0);
    EXPECT_EQ(s->path_count, 0);
    cmd_path("", s);
    auto lines = shown_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "#OK. Path starts here.");
    EXPECT_EQ(lines[2], "#PATH YOU WENT:");
}

TEST_F(path_test, map_records_without_sending) {
    const struct {
        const char* arg;
        const char* recorded;
    } cases[] = {{"north", "n"}, {"{up}", "u"}, {"", "n"}, {"so", "s"}, {"xyz", ""}};
    session_record* s = add_session("a");
    for (const auto& c : cases) {
        s->path_start = s->path_count = 0;
        // Braces around the argument are taken off, and an unknown word such as xyz is passed over
        // without a message.
        cmd_map(c.arg, s);
        EXPECT_EQ(letters_of(s), c.recorded) << c.arg;
    }
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(shown_lines().empty());
}

TEST_F(path_test, no_session_messages) {
    const struct {
        command_handler handler;
        const char* message;
    } cases[] = {
        {cmd_path, "#NO SESSION ACTIVE => NO PATH!"},
        {cmd_unpath, "#NO SESSION ACTIVE => NO PATH!"},
        {cmd_return, "#NO SESSION ACTIVE => NO PATH!"},
        {cmd_mark, "NO SESSION ACTIVE => NO PATH!"},
        {cmd_map, "#Sorry, no session active=no path"},
        {cmd_savepath, "#No session active, so no path to save."},
    };
    for (const auto& c : cases) {
        reset_client();
        // A name is passed so that cmd_savepath refuses for want of a session and not for an empty
        // name; each handler must check the null before using it.
        c.handler("home", nullptr);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{c.message});
    }
}

TEST_F(path_test, savepath_defines_the_walk_as_an_alias) {
    session_record* s = add_session("a");
    for (char c : std::string("nne")) add_path_move(c, s);
    cmd_savepath("home", s);
    const list_entry* alias = list_find(s->aliases.get(), "home");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->value, "nne");
    EXPECT_EQ(shown_lines().front(), "Size:4  Arg:home");
    EXPECT_EQ(letters_of(s), "nne");
    EXPECT_EQ(list_find(global_aliases.get(), "home"), nullptr);
}

TEST_F(path_test, savepath_refuses_an_empty_path_or_name) {
    const struct {
        const char* name;
        bool with_path;
    } cases[] = {{"home", false}, {"", true}, {"{}", true}};
    for (const auto& c : cases) {
        const char* name = c.name;
        // A new session per case starts with no path and no aliases, and the cleared screen then
        // holds only this refusal.
        drop_sessions();
        reset_client();
        session_record* s = add_session("a");
        if (c.with_path) add_path_move('n', s);
        cmd_savepath(name, s);
        EXPECT_EQ(shown_lines(), (std::vector<std::string>{"Error - Inproper arguments, or no path to save...",
                                                           "Usage: #savepath <alias_to_be>"}))
            << name;
        ASSERT_NE(s->aliases, nullptr);
        // The first node is only the list's head, so no next node means no alias was made.
        EXPECT_EQ(s->aliases->next, nullptr) << name;
    }
}

TEST_F(path_test, savepath_cuts_a_name_too_long_for_its_buffer) {
    session_record* s = add_session("a");
    for (int i = 0; i < path_ring_size; ++i) add_path_move('d', s);
    std::string name(1000, 'x');
    // Without the alias confirmation the size line stays at the top.
    settings.message_switches[kind_alias] = 0;
    cmd_savepath(name.c_str(), s);
    std::string kept(savepath_name_max_chars, 'x');
    const list_entry* alias = list_find(s->aliases.get(), kept.c_str());
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->value, std::string(path_ring_size, 'd'));
    // The first row has 80 columns and the text up to the name takes 14, which leaves 66 for the
    // name.
    EXPECT_EQ(memory_row_text(0), "Size:963  Arg:" + std::string(80 - 14, 'x'));
}
