/*
 * Runs the commands that flip or set client options and compares both the stored state and the
 * exact lines shown. Most tests are tables: a loop resets the client, prepares the starting state,
 * calls one handler and checks the result, so a row does not depend on the one before. The charset
 * steps are the exception, as they build on each other through one session. Settings, the active
 * session and the screen are globals shared by handlers and checks, so the reset has to come
 * before any setup. Two tests go through typed lines instead, to cover command dispatch and the
 * bytes sent.
 */
#include "commands/toggles.h"

#include <cstring>
#include <string>

#include "aids/aids_fixture.h"
#include "command/dispatch.h"
#include "console/cells.h"
#include "console/screen.h"
#include "base/settings.h"
#include "net/decode.h"
#include "session/session.h"

using toggles_test = aids_test;

namespace {
// Adapts toggle_verbatim to the handler shape so it fits the table.
session_record* verbatim_handler(const char*, session_record* s) {
    toggle_verbatim();
    return s;
}
}  // namespace

TEST_F(toggles_test, switches_flip_and_say_so) {
    const struct {
        command_handler handler;
        // A pointer to member lets the loop read whichever flag the row names as settings.*c.flag,
        // so one loop body serves all the switches.
        int global_settings::*flag;
        int initial;
        const char* first;   // message after the first flip
        const char* second;  // message after the second
        bool for_no_session; // shown with no session (so also while another session is active)
    } cases[] = {
        {cmd_speedwalk, &global_settings::speedwalk_on, 1, "#Speedwalk is now OFF.", "#Speedwalk is now ON.", false},
        {cmd_togglesubs, &global_settings::subs_ignored, 0, "#Substitutes are now ignored.",
         "#Substitutes are no longer ignored.", false},
        {cmd_presub, &global_settings::presub_on, 1, "#Actions are no longer done on substituted buffer.",
         "#Actions are now processed on substituted buffer.", false},
        {cmd_ignore, &global_settings::ignore_actions, 0, "#Actions are ignored from now on.",
         "#Actions are no longer ignored.", false},
        {cmd_redraw, &global_settings::redraw_on, 0, "#Ok. I now redraw input line when text arrives.",
         "#Ok. I no longer redraw the input line.", true},
        {cmd_ansi, &global_settings::ansi_on, 1, "#ANSI colours are now OFF.", "#ANSI colours are now ON.", false},
        {verbatim_handler, &global_settings::verbatim_mode, 0, "#All text is now sent 'as is'.",
         "#Text is no longer sent 'as is'.", true},
    };
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        // The order matters: the test relies on "main", added last, being active_session, which
        // leaves "other" as the inactive one for the third call.
        session_record* inactive = add_session("other");
        add_session("main");
        // Later checks derive from this starting value, so a wrong default ends the whole test
        // here instead of giving misleading failures below.
        ASSERT_EQ(settings.*c.flag, c.initial) << c.first;
        c.handler("", active_session);
        EXPECT_EQ(settings.*c.flag, 1 - c.initial) << c.first;
        c.handler("", active_session);
        EXPECT_EQ(settings.*c.flag, c.initial) << c.first;
        EXPECT_EQ(shown_lines(), (std::vector<std::string>{c.first, c.second})) << c.first;
        // Run for a session that is not the active one: only the no-session messages show.
        c.handler("", inactive);
        // The two lines from the flips above are still on screen, so the count is cumulative:
        // redraw reaches 3, while speedwalk stays at 2 because its message is not shown for an
        // inactive session.
        EXPECT_EQ(shown_lines().size(), c.for_no_session ? 3u : 2u) << c.first;
        if (c.for_no_session) {
            EXPECT_EQ(memory_attr(status_row(), 0), 112) << c.first;
        }
    }
}

TEST_F(toggles_test, message_kinds_by_abbreviation) {
    // An argument selects the first kind whose name begins with it. "a" fits aliases, actions and
    // antisubstitutes but gives aliases, and the empty argument does the same. Matching is
    // case-sensitive ("ACT" fails), and text longer than the name ("aliasesx") fails too.
    const struct {
        const char* arg;
        int kind;  // -1: no kind
    } cases[] = {
        {"act", kind_action},        {"anti", kind_antisub},     {"", kind_alias},
        {"a", kind_alias},          {"sub", kind_substitute},   {"h", kind_highlight},
        {"v", kind_variable},        {"{var}", kind_variable},   {"antisubstitutes", kind_antisub},
        {"aliasesx", -1},            {"ACT", -1},                {"x", -1},
    };
    // Indexed by c.kind, so the order here must follow the values of the kind constants.
    const char* names[] = {"aliases", "actions", "substitutes", "antisubstitutes", "highlights", "variables"};
    for (const auto& c : cases) {
        reset_client();
        cmd_message(c.arg, nullptr);
        // Looks at every switch, so a toggle that also touched a neighbour would fail. With kind
        // -1 no index matches and all of them must still be 1.
        for (int k = 0; k < definition_kind_count; ++k)
            EXPECT_EQ(settings.message_switches[k], k == c.kind ? 0 : 1) << c.arg << ' ' << k;
        std::string expected = c.kind < 0 ? "#Invalid message type to toggle."
                                          : std::string("#Ok. messages concerning ") + names[c.kind] + " are now OFF.";
        EXPECT_EQ(shown_lines(), std::vector<std::string>{expected}) << c.arg;
    }
    // There is no reset here: the last row, "x", was refused and left every switch at 1, so the
    // first call turns actions off and the second turns them on again.
    cmd_message("act", nullptr);
    cmd_message("act", nullptr);
    EXPECT_EQ(last_line(), "#Ok. messages concerning actions are now ON.");
    EXPECT_EQ(settings.message_switches[kind_action], 1);
}

TEST_F(toggles_test, echo_forms) {
    // A lone on or off, in any case and with or without braces, sets the echo and reports it. A
    // second word that abbreviates "silent" drops the report. Anything else is plain text, shown
    // unchanged if the echo is on: "on loud" appears with echo 1, and "off loud" shows nothing
    // with echo 0.
    const struct {
        int echo_before;
        const char* arg;
        const char* shown;  // nullptr: nothing
        int echo_after;
    } cases[] = {
        {1, "", "#Echo is now ON.", 1},
        {0, "", "#Echo is now OFF.", 0},
        {1, "off", "#Echo is now OFF.", 0},
        {1, "{OFF}", "#Echo is now OFF.", 0},
        {0, "On", "#Echo is now ON.", 1},
        {1, "OFF silent", nullptr, 0},
        {1, "off s", nullptr, 0},
        {0, "on sil", nullptr, 1},
        {1, "Hello there", "Hello there", 1},
        {1, "on loud", "on loud", 1},
        {0, "off loud", nullptr, 0},
        {1, "{a b} $x %1", "{a b} $x %1", 1},
    };
    for (const auto& c : cases) {
        reset_client();
        // Must follow the reset, which would put the default back.
        settings.output_echo = c.echo_before;
        cmd_echo(c.arg, nullptr);
        EXPECT_EQ(settings.output_echo, c.echo_after) << c.arg;
        std::vector<std::string> expected;
        // With nullptr the list stays empty, so the check demands no line at all, not a blank one.
        if (c.shown != nullptr) expected.push_back(c.shown);
        EXPECT_EQ(shown_lines(), expected) << c.arg;
    }
}

TEST_F(toggles_test, command_character) {
    // A result of '#' means refused: the reset leaves '#' in place and a refused argument does not
    // change it. Letters, digits, an empty argument and the byte 0xe9 are refused; leading blanks
    // are skipped and text after the first word is ignored.
    const struct {
        const char* arg;
        char result;
    } cases[] = {
        {"/", '/'}, {"{!}", '!'}, {"  ~", '~'}, {"/ more", '/'},
        {"a", '#'}, {"5", '#'},   {"", '#'},    {"\xe9", '#'},
    };
    for (const auto& c : cases) {
        reset_client();
        cmd_char(c.arg, nullptr);
        EXPECT_EQ(settings.command_char, c.result) << c.arg;
        std::string expected = c.result == '#' ? "#Specify a proper Gorven-Char! Something like # or /!"
                                               : std::string("#Ok. Gorven-char is now {") + c.result + "}";
        EXPECT_EQ(shown_lines(), std::vector<std::string>{expected}) << c.arg;
    }
    // The confirmation keeps its own line feed before the line end: the next text starts two rows on.
    reset_client();
    cmd_char("/", nullptr);
    EXPECT_EQ(screen.out_row, 2);
}

TEST_F(toggles_test, char_in_place_writes_the_argument_back) {
    // A writable array, because the call overwrites its argument: blanks, braces and the rest of
    // the line go, and "/" remains.
    char text[] = "  {/} rest of line";
    cmd_char_in_place(text);
    EXPECT_STREQ(text, "/");
    EXPECT_EQ(settings.command_char, '/');
}

TEST_F(toggles_test, new_command_character_runs_commands) {
    type_line("#char /");
    type_line("/alias k kill");
    const list_entry* alias = list_find(global_aliases.get(), "k");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->value, "kill");
    // The old character is plain text now: with no session it gets the no-session message.
    type_line("#alias j jump");
    EXPECT_EQ(list_find(global_aliases.get(), "j"), nullptr);
}

TEST_F(toggles_test, charset_is_set_and_shown_per_session) {
    struct { const char* arg; const char* shown; charset_kind after; } steps[] = {
        {"", "#SESSION 'main' READS auto.", charset_kind::auto_detect},
        {"utf-8", "#SESSION 'main' NOW READS utf-8.", charset_kind::utf8},
        {"cp437", "#SESSION 'main' NOW READS cp437.", charset_kind::cp437},
        {"latin-1", "#SESSION 'main' NOW READS latin-1.", charset_kind::latin1},
        {"ebcdic", "#THE CHARSET MUST BE auto, utf-8, cp437 OR latin-1.", charset_kind::latin1},
        {"auto", "#SESSION 'main' NOW READS auto.", charset_kind::auto_detect},
    };
    session_record* other = add_session("other");
    session_record* main = add_session("main");
    for (const auto& s : steps) {
        // Clears just the display. A full client reset is avoided because the session's charset
        // must carry over: the "ebcdic" step expects the latin-1 set by the step before it.
        reset_cells();
        reset_screen();
        cmd_charset(s.arg, main);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{s.shown}) << s.arg;
        EXPECT_EQ(main->charset, s.after) << s.arg;
    }
    EXPECT_EQ(other->charset, charset_kind::auto_detect);
    reset_cells();
    reset_screen();
    cmd_charset("utf-8", nullptr);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"#NO SESSION ACTIVE => NO CHARSET!"});
}

TEST_F(toggles_test, typed_text_goes_out_in_the_session_charset) {
    // The typed é is c3 a9 in UTF-8, e9 in latin-1 and 82 in cp437. The Chinese character exists
    // in neither single-byte set and goes out as '?'. With auto, the text is sent as cp437 until
    // the server has sent UTF-8, then as UTF-8.
    struct { const char* charset; bool server_sent_utf8; const char* wire; } cases[] = {
        {"utf-8", false, "caf\xc3\xa9 \xe4\xb8\xad\n\r"},
        {"latin-1", false, "caf\xe9 ?\n\r"},
        {"cp437", false, "caf\x82 ?\n\r"},
        {"auto", false, "caf\x82 ?\n\r"},
        {"auto", true, "caf\xc3\xa9 \xe4\xb8\xad\n\r"},
    };
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        session_record* s = add_session("main");
        cmd_charset(c.charset, s);
        s->decoder.server_sent_utf8 = c.server_sent_utf8;
        type_line("caf\xc3\xa9 \xe4\xb8\xad");
        EXPECT_EQ(sent(), c.wire) << c.charset << c.server_sent_utf8;
    }
}
