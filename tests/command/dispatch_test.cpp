/*
 * Types whole command lines into a client with test sessions and checks where each one ends up: a
 * keyword's handler, a session named after the #, a repeat count or the unknown-command message.
 * The results are read from the bytes sent to each session, the last line shown, the session's
 * lists and the status row. Sessions are numbered for sent() in the order they were added,
 * whichever is active. Tables that run many lines drop the sessions and reset the client before
 * each row, so no row sees what another left. The later tests also call the gag and status line
 * handlers directly, and end sessions while a command is still running in them.
 */
#include "command/dispatch.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "command/parser.h"
#include "commands/definitions.h"
#include "commands/small_commands.h"
#include "console/cells.h"
#include "console/screen.h"
#include "base/settings.h"
#include "lists/list.h"
#include "support/wire_session.h"

using dispatch_test = wire_test;

namespace {
// Also the answer to a keyword or session name typed in the wrong case, since both are matched by
// exact case.
const char unknown[] = "#UNKNOWN GORVEN-COMMAND.";
const char refusal[] = "#YEAH RIGHT! GO REPEAT THAT YOURSELF DUDE.";

// An absent key gives a marker and not an empty string, because a gag is an entry whose value is
// empty and the two must differ.
std::string value_of(const list_owner& list, const char* key) {
    const list_entry* e = list_find(list.get(), key);
    return e != nullptr ? e->value : "<missing>";
}
}  // namespace

TEST_F(dispatch_test, abbreviations_reach_the_first_keyword_in_table_order) {
    // Where several keywords share a start, the row shows which one wins: #t reaches the tick
    // display, #ticko turns the ticker off, and #tickon must be typed whole to turn it on. A #
    // with no word after it acts like #a. The longer #al, #all and #an show how many letters it
    // takes to get past #a.
    const struct {
        const char* line;
        std::function<void(session_record*)> check;
    } cases[] = {
        {"#a {hp} {flee}", [](session_record* s) { EXPECT_EQ(value_of(s->actions, "hp"), "flee"); }},
        {"# {hp} {flee}", [](session_record* s) { EXPECT_EQ(value_of(s->actions, "hp"), "flee"); }},
        {"#al {k} {kill %1}", [](session_record* s) { EXPECT_EQ(value_of(s->aliases, "k"), "kill %1"); }},
        {"#all say hi", [this](session_record*) { EXPECT_EQ(sent(), "say hi\n\r"); }},
        {"#an {x}", [](session_record* s) { EXPECT_EQ(value_of(s->antisubs, "x"), "x"); }},
        {"#s", [](session_record*) { EXPECT_EQ(last_line(), "Usage: #savepath <alias_to_be>"); }},
        {"#re", [](session_record*) { EXPECT_EQ(settings.redraw_on, 1); }},
        {"#h", [](session_record*) { EXPECT_EQ(last_line(), "#help.txt not found, no help available."); }},
        {"#m", [](session_record* s) { EXPECT_EQ(s->path_count, 1); }},
        {"#t", [](session_record*) { EXPECT_EQ(last_line(), "MY TICKER IS OFF! DUNNO SECONDS TO TICK"); }},
        {"#tickon", [](session_record*) { EXPECT_EQ(last_line(), "#TICKER IS NOW ON."); }},
        {"#ticko", [](session_record*) { EXPECT_EQ(last_line(), "#TICKER IS NOW OFF."); }},
        {"#u {old}", [](session_record* s) { EXPECT_EQ(value_of(s->actions, "old"), "<missing>"); }},
        {"#ung {old}", [](session_record* s) { EXPECT_EQ(value_of(s->substitutes, "old"), "<missing>"); }},
        {"#en", [](session_record*) { EXPECT_EQ(last_line(), "#You have to write #end - No less, to end!"); }},
        {"#v {x} {5}", [](session_record* s) { EXPECT_EQ(value_of(s->variables, "x"), "5"); }},
        {"#ve x", [](session_record*) { EXPECT_EQ(last_line(), "#You are using gorven++ for OS/2 0.99"); }},
        {"#sp", [](session_record*) { EXPECT_EQ(settings.speedwalk_on, 0); }},
        {"#st hello", [](session_record*) { EXPECT_STREQ(screen.status_text, "hello"); }},
        {"#n anything;look", [this](session_record*) { EXPECT_EQ(sent(), "look\n\r"); }},
        {"#ACTION {hp} {flee}",
         [](session_record* s) {
             // Both are checked: the message is shown, and the arguments have not reached the
             // action list.
             EXPECT_EQ(last_line(), unknown);
             EXPECT_EQ(value_of(s->actions, "hp"), "<missing>");
         }},
        {"#xyz;look",
         [this](session_record*) {
             // An unknown command loses only its own part of the line; what follows the ; still
             // runs.
             EXPECT_EQ(last_line(), unknown);
             EXPECT_EQ(sent(), "look\n\r");
         }},
    };
    // An empty working folder, so that #h finds no help.txt wherever the tests run.
    char folder[] = "/tmp/dispatch_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // With a null buffer getcwd allocates the path itself, hence the free below.
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(folder), 0);
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        session_record* s = add_session("mud");  // not "a": that name would hide #a
        // These entries give #u and #ung something to remove; without them the checks for a
        // missing key would pass even if the commands did nothing.
        list_insert(s->actions.get(), "old", "x");
        list_insert(s->substitutes.get(), "old", ".");
        type_line(c.line);
        // The checks sit in lambdas far from this loop, so the trace names the typed line when one
        // fails.
        SCOPED_TRACE(c.line);
        c.check(s);
    }
    // The process must leave the folder before it is removed. rmdir takes an empty folder only, so
    // it also proves that no row left a file behind.
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(rmdir(folder), 0);
}

TEST_F(dispatch_test, session_name_alone_activates_it) {
    // The false adds the session without making it the active one.
    session_record* tt = add_session("tt", false);
    session_record* other = add_session("other");
    type_line("#tt");
    EXPECT_EQ(active_session, tt);
    EXPECT_EQ(last_line(), "#SESSION 'tt' ACTIVATED.");
    type_line("#other");
    EXPECT_EQ(active_session, other);
    type_line("#TT");
    EXPECT_EQ(active_session, other);
    EXPECT_EQ(last_line(), unknown);
}

TEST_F(dispatch_test, session_name_with_text_runs_it_there) {
    session_record* tt = add_session("tt", false);
    session_record* other = add_session("other");
    type_line("#tt say hi;look");
    // The text is cleaned of escapes and keeps its braces, so the named session's own parse
    // splits at the escaped ; and inside the group.
    type_line("#tt say a \\; b");
    // The outer line does not split inside the braces, but tt's own parse does: it sends {north
    // and then east} with the braces still on them, and no step is added to tt's path.
    type_line("#tt {north;east}");
    EXPECT_EQ(active_session, other);
    EXPECT_EQ(sent(0), "say hi\n\rsay a \n\rb\n\r{north\n\reast}\n\r");
    EXPECT_EQ(sent(1), "look\n\r");
    EXPECT_EQ(tt->path_count, 0);
}

TEST_F(dispatch_test, session_name_hides_a_keyword) {
    session_record* tick = add_session("tick", false);
    add_session("other");
    // One letter short of the session's name, so this still reaches the keyword; the full word
    // goes to the session instead.
    type_line("#tic");
    EXPECT_EQ(last_line(), "MY TICKER IS OFF! DUNNO SECONDS TO TICK");
    type_line("#tick");
    EXPECT_EQ(active_session, tick);
    EXPECT_EQ(last_line(), "#SESSION 'tick' ACTIVATED.");
}

TEST_F(dispatch_test, repeat_counts) {
    // A group loses its braces and is parsed again on every run, and so is an escaped ;, which is
    // why say a\;b sends two lines each time. A bare count sends that many empty lines. Letters
    // after the digits are ignored, as in #2x. A count of zero is refused however it is written,
    // but the rest of the line goes on, so smile is still sent.
    const struct {
        const char* line;
        const char* wire;
        const char* shown;
    } cases[] = {
        {"#3 look", "look\n\rlook\n\rlook\n\r", ""},
        {"#2 {look;east}", "look\n\reast\n\rlook\n\reast\n\r", ""},
        {"#2 say a\\;b", "say a\n\rb\n\rsay a\n\rb\n\r", ""},
        {"#3", "\n\r\n\r\n\r", ""},
        {"#2x look", "look\n\rlook\n\r", ""},
        {"#0 look", "", refusal},
        {"#000 look;smile", "smile\n\r", refusal},
    };
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        add_session("a");
        type_line(c.line);
        EXPECT_EQ(sent(), c.wire) << c.line;
        EXPECT_EQ(last_line(), c.shown) << c.line;
    }
}

TEST_F(dispatch_test, huge_repeat_count_is_held_at_the_maximum) {
    add_session("a");
    // The number is far beyond what a 64-bit integer holds, so it must be limited and not wrap
    // round to a small or negative count.
    std::string wire = sent_during([] { type_line("#99999999999999999999999 look"); });
    std::string expected;
    for (long i = 0; i < repeat_count_max; ++i) expected += "look\n\r";
    // Comparing the sizes first shows a wrong number of repeats as two plain numbers.
    EXPECT_EQ(wire.size(), expected.size());
    EXPECT_EQ(wire, expected);
}

TEST_F(dispatch_test, repeats_carry_the_session_from_run_to_run) {
    add_session("a", false);
    add_session("b");
    // The first run zaps b; the second run is for a, which the zap made current.
    type_line("#2 #zap");
    EXPECT_EQ(session_list, nullptr);
    EXPECT_EQ(active_session, nullptr);
}

TEST_F(dispatch_test, handlers_marked_used_change_the_current_session) {
    session_record* a = add_session("a", false);
    add_session("b");
    type_line("#zap");
    EXPECT_EQ(active_session, a);
    EXPECT_EQ(session_list, a);
    EXPECT_EQ(a->next, nullptr);
}

TEST_F(dispatch_test, end_handler_gets_the_typed_word) {
    type_line("#en");
    EXPECT_EQ(last_line(), "#You have to write #end - No less, to end!");
    // The full word ends the process, so it runs in a child; the empty pattern accepts whatever
    // that prints.
    EXPECT_EXIT(type_line("#end"), ::testing::ExitedWithCode(0), "");
}

// A gag is stored as a substitute with an empty replacement.
TEST_F(dispatch_test, gag_becomes_a_substitute_of_a_full_stop) {
    // Without braces the whole argument is the pattern, spaces included. With braces the pattern
    // ends at the closing one, and text after it becomes the replacement with a space and a full
    // stop added, so {hi} foo stores "foo ." under hi.
    const struct {
        const char* line;
        const char* shown;
        const char* key;
        const char* value;
    } cases[] = {
        {"#gag hello there", "#Ok. {hello there} is now gagged.", "hello there", ""},
        {"#gag {hi}", "#Ok. {hi} is now gagged.", "hi", ""},
        {"#gag {hi} foo", "#Ok. {foo .} now replaces {hi}.", "hi", "foo ."},
        {"#g x", "#Ok. {x} is now gagged.", "x", ""},
    };
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        session_record* s = add_session("a");
        type_line(c.line);
        EXPECT_EQ(last_line(), c.shown) << c.line;
        EXPECT_EQ(value_of(s->substitutes, c.key), c.value) << c.line;
    }
}

TEST_F(dispatch_test, gag_without_argument_lists_substitutes) {
    session_record* s = add_session("a");
    list_insert(s->substitutes.get(), "old", ".");
    type_line("#gag");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#THESE SUBSTITUTES HAVE BEEN DEFINED:", "{old}={.}"}));
}

TEST_F(dispatch_test, long_gag_pattern_is_cut_but_stays_a_gag) {
    session_record* s = add_session("a");
    std::string pattern(1100, 'x');
    cmd_gag(pattern.c_str(), s);
    ASSERT_NE(s->substitutes->next, nullptr);
    // The cut falls on the pattern alone, so the replacement is still empty and the entry still
    // gags.
    EXPECT_EQ(s->substitutes->next->key, std::string(line_max_chars - 5, 'x'));
    EXPECT_EQ(s->substitutes->next->value, "");

    std::string braced = "{hi} " + std::string(1100, 'y');
    cmd_gag(braced.c_str(), s);
    const list_entry* hi = list_find(s->substitutes.get(), "hi");
    ASSERT_NE(hi, nullptr);
    // The {hi} with its space takes five characters and the closing " ." two, which leaves
    // line_max_chars - 7 for the y's.
    EXPECT_EQ(hi->value, std::string(line_max_chars - 7, 'y') + " .");
}

TEST_F(dispatch_test, statline_text_is_kept_raw_and_cut) {
    // Line breaks are dropped before the length is counted. In the last row 78 letters and x fill
    // the 79 places and y is cut; had the four break characters counted, x would be lost too.
    const struct {
        std::string arg;
        std::string status;
    } cases[] = {
        {"{HP 100}", "{HP 100}"},
        {"a\\;b", "a\\;b"},
        {"a\r\nb\n", "ab"},
        {std::string(100, 's'), std::string(status_text_cap - 1, 's')},
        {std::string(78, 's') + "\r\n\r\nxy", std::string(78, 's') + "x"},
    };
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        session_record* s = add_session("a");
        cmd_statline(c.arg.c_str(), s);
        EXPECT_EQ(screen.status_text, c.status);
        EXPECT_EQ(memory_row_text(status_row()), c.status);
    }
}

TEST_F(dispatch_test, statline_redraws_only_for_the_active_session) {
    session_record* a = add_session("a", false);
    session_record* b = add_session("b");
    // Draws the row once, so the text saved next is a known state to compare with.
    redraw_status_line();
    const std::string before = memory_row_text(status_row());
    cmd_statline("for a", a);
    // The text is stored for the whole screen even when the session is not the active one; only
    // the drawing is held back.
    EXPECT_STREQ(screen.status_text, "for a");
    EXPECT_EQ(memory_row_text(status_row()), before);
    cmd_statline("for none", nullptr);
    EXPECT_EQ(memory_row_text(status_row()), before);
    cmd_statline("for b", b);
    EXPECT_EQ(memory_row_text(status_row()), "for b");
    // Typed: the argument text as the parser took it, braces and escapes included.
    type_line("#statline {HP 100} \\; x;look");
    EXPECT_EQ(memory_row_text(status_row()), "{HP 100} \\; x");
    EXPECT_EQ(sent(1), "look\n\r");
}

TEST_F(dispatch_test, a_command_that_ends_its_own_session_leaves_a_live_one) {
    // Each line ends session b while an outer command of b, or the line itself, is still being
    // worked through. In the last one the escaped ; is split by b's own parse into #nop and #zap,
    // and the plain ; leaves look for the outer line.
    const char* lines[] = {"#if {1} {#zap}", "#b #zap", "#loop {1,1} {#zap}", "#b #nop\\;#zap;look"};
    for (const char* line : lines) {
        drop_sessions();
        reset_client();
        session_record* a = add_session("a", false);
        add_session("b");
        type_line(line);
        EXPECT_EQ(session_list, a) << line;
        EXPECT_EQ(a->next, nullptr) << line;
        EXPECT_EQ(active_session, a) << line;
    }
    // From the last row: b is gone by the time look runs, so it goes to a, the session that took
    // over.
    EXPECT_EQ(sent(0), "look\n\r");
}
