/*
 * Types input lines into a client with zero, one or two sessions and compares what goes out on the
 * wire with what is shown, logged and recorded as path moves. A line is split at semicolons, has
 * its variables and aliases filled in, and ends as text for the active session or as a # command.
 * Reading sent() also empties it, so a check covers just the output since the previous read,
 * whereas shown lines pile up until reset_client. Loops that need a fresh session drop the old
 * ones before resetting and adding the next.
 */
#include "command/parser.h"

#include <cstdio>
#include <string>

#include "expand/slots.h"
#include "console/cells.h"
#include "base/settings.h"
#include "files/log.h"
#include "lists/list.h"
#include "support/wire_session.h"

using parser_test = wire_test;

namespace {
// The # signs in this text stand for the current command character; a test below switches it to /
// and expects both to change.
const char no_session[] = "#NO SESSION ACTIVE. USE THE #SESSION-COMMAND TO START ONE.";

// Reads the path ring from its oldest move to its newest. The modulo carries the index past the
// end: if path_start is the last cell, the second letter comes from cell 0.
std::string letters_of(const session_record* s) {
    std::string letters;
    for (int i = 0; i < s->path_count; ++i) letters += s->path_moves[(s->path_start + i) % path_ring_size];
    return letters;
}

std::string file_text(std::FILE* f) {
    std::string text;
    // The stream was last written to, so it must be repositioned before it can be read; this also
    // goes back to the first byte.
    std::rewind(f);
    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}
}  // namespace

// A semicolon at the end or a doubled one produces an empty command, which goes out as a bare line
// end, but one at the very start does not. Blanks between the command word and its arguments
// shrink to one space, while those inside the arguments stay. Quotes around the command word are
// dropped and keep its blank, and braces protect a semicolon only in the arguments.
TEST_F(parser_test, lines_split_into_commands_at_semicolons) {
    const struct {
        const char* line;
        const char* wire;
    } cases[] = {
        {"north;south", "north\n\rsouth\n\r"},
        {"north;", "north\n\r\n\r"},
        {"north;;south", "north\n\r\n\rsouth\n\r"},
        {";north", "north\n\r"},
        {"", "\n\r"},
        {"say  hello   there", "say hello   there\n\r"},
        {"say a\\;b;smile", "say a;b\n\rsmile\n\r"},
        {"say {a;b};smile", "say {a;b}\n\rsmile\n\r"},
        {"\"say hi\" there", "say hi there\n\r"},
        // Braces do not group a command word: the word stops at the ;.
        {"{a;b}", "{a\n\rb}\n\r"},
    };
    for (const auto& c : cases) {
        // Each case gets a new session, so no output or state of the case before can show up in
        // its result.
        drop_sessions();
        reset_client();
        add_session("a");
        type_line(c.line);
        EXPECT_EQ(sent(), c.wire) << '"' << c.line << '"';
    }
}

// Only a space ends the command word. In "say\thi there" the tab stays part of the word, but in
// "say \t hi" the space has already ended it and the tab is skipped along with the other blanks.
TEST_F(parser_test, plain_lines_split_as_the_scanners_split_them) {
    // A plain line is taken apart without the scanners; an empty variable at its end makes
    // the same line go through them, and both must send the same.
    session_record* s = add_session("a");
    list_insert(s->variables.get(), "none", "");
    const struct {
        const char* line;
        const char* wire;
    } cases[] = {
        {"smile", "smile\n\r"},
        {"  \t say  hello   there ", "say hello   there \n\r"},
        {"say\thi there", "say\thi there\n\r"},
        {"say \t hi", "say hi\n\r"},
        {"   ", "\n\r"},
        {"#showme hi", ""},
    };
    for (const auto& c : cases) {
        // The first round takes the direct way, the second ends in $none and takes the scanners; a
        // difference between the two fails one of them.
        for (const char* tail : {"", "$none"}) {
            type_line(std::string(c.line) + tail);
            EXPECT_EQ(sent(), c.wire) << '"' << c.line << tail << '"';
        }
    }
    EXPECT_EQ(last_line(), "hi");
}

// The path ends up as "ne": look leaves no letter, the empty command counts as n and east adds e.
// The log ends its lines with \n alone, where the wire uses \n\r.
TEST_F(parser_test, empty_commands_are_sent_logged_and_walk_north) {
    session_record* s = add_session("a");
    s->log_file.reset(std::tmpfile());
    ASSERT_TRUE(s->log_file);
    type_line("look;;east");
    EXPECT_EQ(sent(), "look\n\r\n\reast\n\r");
    EXPECT_EQ(file_text(s->log_file.get()), "look\n\neast\n");
    EXPECT_EQ(letters_of(s), "ne");
}

// The message comes once per command, not once per line, and an empty line counts as one command.
TEST_F(parser_test, without_a_session_every_command_gives_the_message) {
    type_line("north;south");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{no_session, no_session}));

    reset_client();
    type_line("");
    EXPECT_EQ(shown_lines(), std::vector<std::string>{no_session});

    reset_client();
    settings.command_char = '/';
    // A raw line needs a session too, and the message is built with the command character in force
    // at that moment.
    type_line("\\raw");
    EXPECT_EQ(shown_lines(),
              std::vector<std::string>{"#NO SESSION ACTIVE. USE THE /SESSION-COMMAND TO START ONE."});
}

// The text after # must be a prefix of the keyword in lower case and must make up the whole line.
// A lone # has the empty prefix and so toggles. "#vers" stops matching at its last letter and
// reaches a different command, and "#verbatim on" is not taken as a toggle because of the extra
// word.
TEST_F(parser_test, verbatim_line_toggles_only_when_it_abbreviates_the_keyword) {
    const struct {
        const char* line;
        int verbatim_after;
        const char* shown;
    } cases[] = {
        {"#", 1, "#All text is now sent 'as is'."},
        {"#v", 1, "#All text is now sent 'as is'."},
        {"#ver", 1, "#All text is now sent 'as is'."},
        {"#verb", 1, "#All text is now sent 'as is'."},
        {"#verbatim", 1, "#All text is now sent 'as is'."},
        {"#vers", 0, "#You are using gorven++ for OS/2 0.99"},
        {"#verbatim on", 0, "#UNKNOWN GORVEN-COMMAND."},
        {"#Verbatim", 0, "#UNKNOWN GORVEN-COMMAND."},
    };
    for (const auto& c : cases) {
        // Also puts verbatim mode back to 0; without that, the second toggling case would switch
        // it off and fail.
        reset_client();
        type_line(c.line);
        EXPECT_EQ(settings.verbatim_mode, c.verbatim_after) << c.line;
        EXPECT_EQ(last_line(), c.shown) << c.line;
    }
}

// While the mode is on, a line skips splitting, variables, path recording and the log, and even a
// leading backslash is sent along. The toggle itself is still recognised, since otherwise there
// would be no way back.
TEST_F(parser_test, verbatim_mode_sends_lines_unchanged_until_switched_off) {
    session_record* s = add_session("a");
    s->log_file.reset(std::tmpfile());
    list_insert(s->variables.get(), "x", "5");
    type_line("#verb");
    ASSERT_EQ(settings.verbatim_mode, 1);

    type_line("north;south $x");
    type_line("\\east");
    EXPECT_EQ(sent(), "north;south $x\n\r\\east\n\r");
    EXPECT_EQ(letters_of(s), "");
    EXPECT_EQ(file_text(s->log_file.get()), "");

    type_line("#verbatim");
    EXPECT_EQ(settings.verbatim_mode, 0);
    type_line("north;south $x");
    EXPECT_EQ(sent(), "north\n\rsouth 5\n\r");
}

// The mode only takes effect with a session to send to. Without one the line is parsed as usual,
// here as an unknown command because names match in lower case only.
TEST_F(parser_test, verbatim_mode_without_a_session_still_parses) {
    settings.verbatim_mode = 1;
    type_line("#ACTION");
    EXPECT_EQ(last_line(), "#UNKNOWN GORVEN-COMMAND.");
}

// A backslash at the start is dropped and the rest goes out untouched: the alias k, the semicolon,
// the variable and the move north have no effect. Further inside a line the backslash is an
// ordinary escape, so "say \\#nop" is parsed and just loses it.
TEST_F(parser_test, backslash_line_goes_out_raw) {
    session_record* s = add_session("a");
    list_insert(s->variables.get(), "x", "5");
    list_insert(s->aliases.get(), "k", "kill");
    type_line("\\k orc;north $x");
    type_line("say \\#nop");
    EXPECT_EQ(sent(), "k orc;north $x\n\rsay #nop\n\r");
    EXPECT_EQ(letters_of(s), "");
}

// The escape is removed while the command word is read, before the word is tested for the command
// character. It therefore protects # only in the arguments.
TEST_F(parser_test, escaped_command_character_in_a_later_command_is_still_a_command) {
    add_session("a");
    type_line("north;\\#ACTION");
    EXPECT_EQ(sent(), "north\n\r");
    EXPECT_EQ(last_line(), "#UNKNOWN GORVEN-COMMAND.");
}

// A name without a variable, $nothing, stays as typed, and so does anything inside braces.
TEST_F(parser_test, variables_outside_braces_are_filled_in) {
    session_record* s = add_session("a");
    list_insert(s->variables.get(), "target", "troll");
    list_insert(s->variables.get(), "empty", "");
    type_line("kill $target;say {$target} $nothing");
    EXPECT_EQ(sent(), "kill troll\n\rsay {$target} $nothing\n\r");
    // A line that becomes empty sends nothing at all.
    type_line("$empty");
    EXPECT_EQ(sent(), "");
}

// Slot 0 holds the whole argument text and slots 1 to 9 its words. They are cut at each single
// space, so "a  b" leaves slot 2 empty and puts b in slot 3, and neither braces nor quotes hold
// words together. Words from the tenth on are found only in slot 0.
TEST_F(parser_test, alias_argument_words_fill_the_slots) {
    const struct {
        const char* args;
        std::vector<std::string> slots;  // 0 to 9
    } cases[] = {
        {"a  b", {"a  b", "a", "", "b", "", "", "", "", "", ""}},
        {"{a b} \"c d\"", {"{a b} \"c d\"", "{a", "b}", "\"c", "d\"", "", "", "", "", ""}},
        {"1 2 3 4 5 6 7 8 9 10 11", {"1 2 3 4 5 6 7 8 9 10 11", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"", {"", "", "", "", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        session_record* s = add_session("a");
        // The old text shows that slots without a word are emptied and do not keep the arguments
        // of an earlier alias.
        for (auto& slot : arg_slots) copy_text(slot, text_cap, "stale");
        list_insert(s->aliases.get(), "k", "#nop");
        type_line(std::string("k ") + c.args);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(arg_slots[i], c.slots[i]) << '"' << c.args << "\" slot " << i;
    }
}

// Arguments are appended to the body only if filling it in changed nothing. "kill" with orc
// becomes "kill orc", but "kill $target" has already turned into "kill troll" and drops them. They
// go after the whole body, so in "north;south" only south receives fast. In "k a;b" the line is
// split first, which leaves a as the only argument and b as a command of its own.
TEST_F(parser_test, alias_bodies_take_their_arguments) {
    const struct {
        const char* body;
        const char* line;
        const char* wire;
    } cases[] = {
        {"kill", "k orc", "kill orc\n\r"},
        {"kill", "k", "kill\n\r"},
        {"kill %1", "k orc", "kill orc\n\r"},
        {"kill %1", "k", "kill\n\r"},
        {"kill $target", "k orc", "kill troll\n\r"},  // the body changed: no arguments appended
        {"kill %2 with %1", "k sword orc", "kill orc with sword\n\r"},
        {"say %0", "k a;b", "say a\n\rb\n\r"},
        {"north;south", "k fast", "north\n\rsouth fast\n\r"},
    };
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        session_record* s = add_session("a");
        list_insert(s->variables.get(), "target", "troll");
        list_insert(s->aliases.get(), "k", c.body);
        type_line(c.line);
        EXPECT_EQ(sent(), c.wire) << c.body << " / " << c.line;
    }
}

TEST_F(parser_test, aliases_come_from_the_session_or_the_common_list) {
    list_insert(global_aliases.get(), "k", "#showme common");
    type_line("k");
    EXPECT_EQ(last_line(), "common");

    session_record* s = add_session("a");
    list_insert(s->aliases.get(), "k", "kill");
    // With a session active the name is looked up in that session's list, so the command goes to
    // the wire and the common text is not shown.
    type_line("k");
    EXPECT_EQ(sent(), "kill\n\r");
}

// The name consists only of the direction letters n, e, w and s, so it could also be walked. The
// empty path shows that no step was recorded.
TEST_F(parser_test, alias_takes_precedence_over_speedwalk) {
    session_record* s = add_session("a");
    list_insert(s->aliases.get(), "news", "say hi");
    type_line("news");
    EXPECT_EQ(sent(), "say hi\n\r");
    EXPECT_EQ(letters_of(s), "");
}

// The full expansion would be 1000 + 1 + 100 = 1101 characters. The x's and the space use 1001,
// and the y's get what is left of the limit.
TEST_F(parser_test, alias_expansion_that_grows_too_long_is_cut) {
    session_record* s = add_session("a");
    list_insert(s->aliases.get(), "k", std::string(1000, 'x').c_str());
    type_line("k " + std::string(100, 'y'));
    std::string expected = std::string(1000, 'x') + " " + std::string(line_max_chars - 1001, 'y');
    EXPECT_EQ(sent(), expected + "\n\r");
}

// The bodies reach themselves directly, after other output, twice per level, through a repeat
// count and with an argument. All of them must end in a single message, however many calls were
// still waiting when the limit was hit.
TEST_F(parser_test, self_calling_aliases_stop_with_one_message_per_line) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"loop", "loop"},
        {"loop", "north;loop"},
        {"loop", "loop;loop"},  // would double at every level without the stop
        {"loop", "#2 loop"},
        {"loop", "#nop;loop x"},
    };
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        session_record* s = add_session("a");
        list_insert(s->aliases.get(), c.name, c.body);
        type_line("loop;look");
        EXPECT_EQ(shown_lines(), std::vector<std::string>{nesting_message}) << c.body;
        // The mark for an abandoned line must be cleared once the line is done, or the lines typed
        // next would be dropped too.
        EXPECT_FALSE(input_line_abandoned());
        // The stop abandons the rest of the line; the next line runs normally.
        std::string wire = sent();
        EXPECT_EQ(wire.find("look"), std::string::npos) << c.body;
        // "north\\n\\r" is 7 bytes, and a level sends it at most once before it calls the next.
        EXPECT_LE(wire.size(), 7u * input_nesting_max) << c.body;
        // There is no reset here, so the second overrun adds its own message to the first one.
        type_line("loop");
        type_line("look");
        EXPECT_EQ(shown_lines(), (std::vector<std::string>{nesting_message, nesting_message})) << c.body;
        EXPECT_NE(sent().find("look\n\r"), std::string::npos) << c.body;
    }
}

TEST_F(parser_test, lines_that_fan_out_stop_with_one_message) {
    // Twenty aliases that each call the next one twice would run a million commands.
    auto doubling_aliases = [](session_record* s) {
        // Gives a1 the body "a2;a2", a2 the body "a3;a3" and so on up to a19. One a1 would thus
        // reach a20 2^19 = 524288 times, although the calls are only 20 deep.
        for (int i = 1; i < 20; ++i) {
            std::string next = "a" + std::to_string(i + 1);
            list_insert(s->aliases.get(), ("a" + std::to_string(i)).c_str(), (next + ";" + next).c_str());
        }
        list_insert(s->aliases.get(), "a20", "#nop");
    };
    const struct {
        const char* line;
        bool with_aliases;
    } cases[] = {
        {"a1;look", true},
        {"#10000 {#10000 #nop};look", false},
    };
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        session_record* s = add_session("a");
        if (c.with_aliases) doubling_aliases(s);
        type_line(c.line);
        // The depth stays within the nesting limit in both cases, so it is the number of commands
        // that stops the line. The nested repeat would ask for 10000*10000 runs of #nop.
        EXPECT_EQ(shown_lines(), std::vector<std::string>{line_budget_message}) << c.line;
        EXPECT_EQ(sent(), "") << c.line;
        // The count starts again with each typed line, so an ordinary repeat works straight after
        // the stop.
        type_line("#3 look");
        EXPECT_EQ(sent(), "look\n\rlook\n\rlook\n\r") << c.line;
    }
}

// A chain of input_nesting_max - 1 aliases plus the typed line fills the limit exactly and still
// runs. One alias more goes over it, and the north at its end is never reached.
TEST_F(parser_test, alias_chain_runs_up_to_the_nesting_limit) {
    // The typed line is one level; each alias adds one more.
    for (int chain : {input_nesting_max - 1, input_nesting_max}) {
        drop_sessions();
        reset_client();
        session_record* s = add_session("a");
        // For a chain of 3 this makes a1 call a2 and a2 call a3; the last alias, added after the
        // loop, sends north.
        for (int i = 1; i < chain; ++i)
            list_insert(s->aliases.get(), ("a" + std::to_string(i)).c_str(), ("a" + std::to_string(i + 1)).c_str());
        list_insert(s->aliases.get(), ("a" + std::to_string(chain)).c_str(), "north");
        type_line("a1");
        if (chain < input_nesting_max) {
            EXPECT_EQ(sent(), "north\n\r");
            EXPECT_TRUE(shown_lines().empty());
        } else {
            EXPECT_EQ(sent(), "");
            EXPECT_EQ(shown_lines(), std::vector<std::string>{nesting_message});
        }
    }
}

TEST_F(parser_test, parsing_switches_the_echo_back_on_for_the_active_session) {
    session_record* a = add_session("a");
    // The false keeps a as the active session, so b can stand for one in the background.
    session_record* b = add_session("b", false);
    settings.input_echo = 0;
    // A line run for a background session must leave the echo as it is, since the echo belongs to
    // what the user is typing in the active one.
    run_input_line("look", b);
    EXPECT_EQ(settings.input_echo, 0);
    run_input_line("look", a);
    EXPECT_EQ(settings.input_echo, 1);
}

// The limit covers command word, space and arguments together: "say " takes 4 characters, so 4 of
// the y's are lost. The line end is added on top.
TEST_F(parser_test, sent_lines_are_cut_to_one_line) {
    add_session("a");
    std::string args(line_max_chars, 'y');
    send_command("say", args.c_str(), active_session);
    EXPECT_EQ(sent(), "say " + std::string(line_max_chars - 4, 'y') + "\n\r");
}

// The cut comes after the variables are filled in. "say x " is 6 characters, so line_max_chars - 6
// y's fit; a cut of the typed "say $v " would have left one fewer.
TEST_F(parser_test, overlong_lines_are_cut_to_a_working_buffer_before_parsing) {
    session_record* s = add_session("a");
    list_insert(s->variables.get(), "v", "x");
    // Without a variable the line is parsed where it lies; with one, from the filled-in copy.
    type_line("say " + std::string(2000, 'y'));
    EXPECT_EQ(sent(), "say " + std::string(line_max_chars - 4, 'y') + "\n\r");
    type_line("say $v " + std::string(2000, 'y'));
    EXPECT_EQ(sent(), "say x " + std::string(line_max_chars - 6, 'y') + "\n\r");
}

// The flag is looked at when a line is sent and stays set until it is cleared, so the test must
// clear it by hand before the line that should be logged.
TEST_F(parser_test, hidden_lines_are_sent_but_not_logged) {
    session_record* s = add_session("a");
    s->log_file.reset(std::tmpfile());
    log_hide_sent_lines = 1;
    type_line("secret");
    log_hide_sent_lines = 0;
    type_line("look");
    EXPECT_EQ(sent(), "secret\n\rlook\n\r");
    EXPECT_EQ(file_text(s->log_file.get()), "look\n");
}
