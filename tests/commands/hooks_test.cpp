// #hook and #unhook, and the events over real loopback sessions: connect sends a login,
// disconnect says why, a prompt ended by GA hands its text over as text only.
#include "commands/hooks.h"

#include <string>
#include <vector>

#include "app/pipeline.h"
#include "command/parser.h"
#include "command/sessions.h"
#include "console/cells.h"
#include "console/screen.h"
#include "hooks/hooks.h"
#include "net/connection.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/test_server.h"

namespace {

struct hooks_test : client_test {
    test_server server;
    // The connection number the next accept must return; tests pass the same numbers to the server
    // to pick a session's connection.
    int next_client = 0;

    session_record* open(const std::string& name) {
        // The session is opened by a typed line, so it goes through the parser like a user's
        // command. The braces hold address and port together as one argument.
        type_line("#session " + name + " {127.0.0.1 " + std::to_string(server.port) + "}");
        EXPECT_EQ(server.accept_client(), next_client);
        ++next_client;
        return active_session;
    }
    static void clear_output() {
        reset_cells();
        reset_screen();
    }
    // Reads what the server sent until the line is shown (or a bounded number of reads).
    static void read_until_shown(session_record* s, const std::string& line) {
        // The result is not passed on, so a line that never appears is noticed only by the checks
        // the caller makes afterwards.
        pump_session_until(s, [&] {
            for (const auto& row : shown_lines())
                if (row == line) return true;
            return false;
        });
    }
};

TEST_F(hooks_test, bad_input_says_why_and_changes_nothing) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"#hook {login} {say hi}", "#UNKNOWN EVENT {login}: THE EVENTS ARE connect, disconnect, prompt, gmcp NAME, msdp NAME."},
        {"#hook {connect now} {say hi}", "#UNKNOWN EVENT {connect now}: THE EVENTS ARE connect, disconnect, prompt, gmcp NAME, msdp NAME."},
        {"#hook {login}", "#UNKNOWN EVENT {login}: THE EVENTS ARE connect, disconnect, prompt, gmcp NAME, msdp NAME."},
        {"#hook {prompt}", "#THAT HOOK IS NOT DEFINED."},
        {"#hook {connect {say hi}", "#THE BRACES DON'T MATCH - NOTHING CHANGED."},
        {"#unhook", "#DELETE WHICH HOOK? (* DELETES ALL)"},
        {"#unhook {prompt}", "#THAT HOOK IS NOT DEFINED."},
        {"#unhook {connect}}", "#THE BRACES DON'T MATCH - NOTHING CHANGED."},
    };
    // Each row starts with one known hook. The #hook listing at the end must show just that one,
    // which proves that the refused line neither added, replaced nor deleted anything.
    for (const auto& c : cases) {
        reset_client();
        type_line("#hook {connect} {say kept}");
        clear_output();
        type_line(c.line);
        std::string shown;   // a message longer than a row goes on in the next
        for (const std::string& row : shown_lines()) shown += row;
        EXPECT_EQ(shown, c.message) << c.line;
        clear_output();
        type_line("#hook");
        EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#THESE HOOKS HAVE BEEN DEFINED:", "{connect}={say kept}"}))
            << c.line;
    }
}

TEST_F(hooks_test, define_replace_show_and_delete) {
    // The second definition replaces the first, so {conn*} shows only {say two}. {*} then deletes
    // both hooks with a message for each, and the last listing is a bare heading.
    type_line("#hook {connect} {say one}");
    type_line("#hook {connect} {say two}");
    type_line("#hook {prompt} {#showme %0}");
    type_line("#hook {conn*}");
    type_line("#unhook {*}");
    type_line("#hook");
    EXPECT_EQ(shown_lines(),
              (std::vector<std::string>{"#Ok. {say one} now runs on {connect}.", "#Ok. {say two} now runs on {connect}.",
                                        "#Ok. {#showme %0} now runs on {prompt}.", "{connect}={say two}",
                                        "#Ok. {connect} is no longer hooked.", "#Ok. {prompt} is no longer hooked.",
                                        "#THESE HOOKS HAVE BEEN DEFINED:"}));
}

TEST(hook_events, names_of_known_kinds_only) {
    // gmcp and msdp need exactly one name after them, while the other events must match in full,
    // including case and with no blank behind them.
    for (const char* event : {"connect", "disconnect", "prompt", "gmcp Char", "gmcp Char.Vitals", "msdp HEALTH"})
        EXPECT_TRUE(hook_event_valid(event)) << event;
    for (const char* event : {"", "Connect", "connect ", "connects", "prompt x", "gmcp", "gmcp ", "gmcp a b", "msdp", "*"})
        EXPECT_FALSE(hook_event_valid(event)) << event;
}

TEST_F(hooks_test, connect_sends_the_login_before_any_line_and_copies_go_to_each_session) {
    type_line("#hook {connect} {say login;#showme for $me}");
    // The variable is set after the hook was defined, so "for Bob" shows that $me is looked up
    // when the hook runs.
    type_line("#variable {me} {Bob}");
    open("a");
    ASSERT_TRUE(server.wait_for("say login\n\r", 0));
    std::vector<std::string> lines = shown_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "for Bob");
    // The session's own copy: changing it leaves the client's, which the next session copies.
    type_line("#hook {connect} {say other}");
    type_line("#session b {127.0.0.1 " + std::to_string(server.port) + "}");
    ASSERT_EQ(server.accept_client(), 1);
    EXPECT_TRUE(server.wait_for("say login\n\r", 1));
}

TEST_F(hooks_test, disconnect_says_why_for_no_session) {
    session_record* s = open("a");
    type_line("#hook {disconnect} {#showme gone: %0}");
    // The server closes its end; the client learns of it only by reading, which read_until_shown
    // does.
    server.close_client(0);
    read_until_shown(s, "gone: closed");
    EXPECT_EQ(session_list, nullptr);
    std::vector<std::string> lines = shown_lines();
    ASSERT_GE(lines.size(), 3u);
    // The order matters: the session is reported dead first, then the hook runs with its reason in
    // %0, and only then comes the notice that no session is active.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"#SESSION 'a' DIED.", "gone: closed", "#THERE'S NO ACTIVE SESSION NOW."}));
    open("b");
    // The hook above was typed while a was active and so belonged to a's own list; b needs its
    // own.
    type_line("#hook {disconnect} {#showme gone: %0}");
    // Ending the session by command gives the hook another reason, "zapped" where the server's
    // close gave "closed".
    type_line("#zap");
    lines = shown_lines();
    EXPECT_EQ(lines.back(), "#THERE'S NO ACTIVE SESSION NOW.");
    EXPECT_EQ(lines[lines.size() - 2], "gone: zapped");
}

TEST_F(hooks_test, a_prompt_hands_its_text_over_as_text) {
    session_record* s = open("a");
    type_line("#hook {prompt} {#showme got %0}");
    // Only the text after the line end is the prompt. It holds a semicolon and a command on
    // purpose: %0 must be filled in without being split or run, so the whole of it appears behind
    // "got".
    server.send("hello\r\nHP 10;#showme evil> \xff\xf9");
    read_until_shown(s, "got HP 10;#showme evil>");
    std::vector<std::string> lines = shown_lines();
    // Had the prompt been split at its semicolon, #showme would have printed "evil>" on a line of
    // its own.
    for (const auto& line : lines) EXPECT_NE(line, "evil>") << "the prompt ran as commands";
    // A complete line is no prompt.
    clear_output();
    server.send("just a line\r\n");
    read_until_shown(s, "just a line");
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"just a line"});
}

TEST_F(hooks_test, a_hook_may_delete_itself) {
    session_record* s = open("a");
    type_line("#hook {prompt} {#showme once %0;#unhook prompt}");
    clear_output();
    // Both prompts arrive in one piece. The first runs the hook, which deletes its own entry while
    // its commands are still being carried out; the second must then find no hook and just be
    // shown.
    server.send("one> \xff\xf9two> \xff\xf9");
    read_until_shown(s, "two>");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"one>", "once one>", "#Ok. {prompt} is no longer hooked.", "two>"}));
}

}  // namespace

namespace {

// A line held past the session's own prompt wait is a prompt too; the wait is the session's.
TEST_F(hooks_test, a_line_held_past_the_session_prompt_wait_sets_off_the_prompt_hook) {
    session_record* s = open("a");
    // With a session active the command changes that session's wait only, which the next two
    // checks confirm.
    type_line("#promptwait {30}");
    EXPECT_EQ(s->prompt_wait_ms, 30);
    EXPECT_EQ(prompt_wait_ms_setting, prompt_wait_ms);   // the client's default stays
    type_line("#hook {prompt} {#showme got %0}");
    clear_output();
    server.send("Name: ");
    // The text has to be read and held first, because the remaining wait is asked for next.
    ASSERT_TRUE(pump_session_until(s, [&] { return !s->half_line.empty(); }));
    // This is the time left and not the full wait, so any value from 1 to 30 is right.
    int wait = held_line_wait_ms(s);
    EXPECT_GT(wait, 0);
    EXPECT_LE(wait, 30);
    // The server sends nothing more, neither a line end nor a GA, so only the passing of time can
    // turn the held text into a prompt.
    EXPECT_TRUE(run_passes_until([] {
        for (const auto& row : shown_lines())
            if (row == "got Name:") return true;
        return false;
    }));
}

}  // namespace
