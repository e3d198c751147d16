// Actions fired by lines from a loopback server: what their commands send back, the presub
// and ignore switches, the password prompt, and captured server text that must stay text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "console/screen.h"
#include "app/pipeline.h"
#include "base/settings.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/test_server.h"
#include "triggers/actions.h"

namespace {

struct server_action_test : client_test {
    test_server server;
    session_record* game = nullptr;
    std::string old_dir;
    std::string work_dir;

    void SetUp() override {
        client_test::SetUp();
        // #system would run in the current folder: use an empty one of our own.
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_dir = cwd;
        char tmpl[] = "/tmp/gorven_injection_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        work_dir = tmpl;
        ASSERT_EQ(chdir(work_dir.c_str()), 0);
        char address[64];
        std::snprintf(address, sizeof address, "127.0.0.1 %d", server.port);
        type_line(std::string("#session game ") + address);
        ASSERT_EQ(server.accept_client(), 0);
        game = active_session;
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override {
        client_test::TearDown();
        std::remove((work_dir + "/pwned").c_str());
        rmdir(work_dir.c_str());
        if (!old_dir.empty()) {
            EXPECT_EQ(chdir(old_dir.c_str()), 0);
        }
    }
    // Sends bytes to the client and runs exactly one read of the pipeline on them.
    void feed(const std::string& bytes) {
        ASSERT_TRUE(server.send(bytes));
        ASSERT_TRUE(wait_pending(game, static_cast<int>(bytes.size())));
        process_server_data(game);
    }
    // Everything the client has sent since the last call (waiting briefly for stragglers).
    std::string sent() {
        std::string all = server.read_from(0, 100);
        std::string fresh = all.substr(seen);
        seen = all.size();
        return fresh;
    }
    bool pwned() const { return access((work_dir + "/pwned").c_str(), F_OK) == 0; }
    std::size_t seen = 0;
};

}  // namespace

TEST_F(server_action_test, captured_text_reaches_the_server_as_text) {
    type_line("#variable {secret} {xyz}");
    struct { const char* line; const char* sent; } cases[] = {
        {"Bob tells you hi;#system touch pwned", "say hi;#system touch pwned\n\r"},
        {"Bob tells you {x};#system touch pwned", "say {x};#system touch pwned\n\r"},
        {"Bob tells you \\;#system touch pwned", "say \\;#system touch pwned\n\r"},
        {"Bob tells you $secret", "say $secret\n\r"},
        {"Bob tells you \\$secret and $$secret {$secret}", "say \\$secret and $$secret {$secret}\n\r"},
        {"Bob tells you }\"a;b\"{ \\\\", "say }\"a;b\"{ \\\\\n\r"},
        {"Bob tells you %1 $1 %%1", "say %1 $1 %%1\n\r"},
    };
    // The same with the pattern language and with a regular expression's group, whether
    // the firing is announced on the screen or not.
    for (const char* action : {"#action {%0 tells you %1} {say %1}", "#action {/^(\\w+) tells you (.*)$/} {say %2}"}) {
        type_line("#unaction {*}");
        type_line(action);
        sent();
        for (int announced : {1, 0}) {
            settings.message_switches[kind_action] = announced;
            for (const auto& c : cases) {
                feed(std::string(c.line) + "\r\n");
                EXPECT_EQ(sent(), c.sent) << action << c.line << announced;
                EXPECT_FALSE(pwned()) << action << c.line << announced;
            }
        }
        settings.message_switches[kind_action] = 1;
    }
}

TEST_F(server_action_test, captures_in_other_places_of_the_commands_stay_text) {
    type_line("#variable {secret} {xyz}");
    type_line("#alias {relay} {say %0}");
    sent();
    struct { const char* action; const char* line; const char* sent; } cases[] = {
        // At the very start, where an escape would read as the raw-send prefix.
        {"#action {%1 waves} {%1;smile}", "{x};#system touch pwned waves", "{x};#system touch pwned\n\rsmile\n\r"},
        // A capture that would begin a command word with the command character is sent
        // as text behind a backslash; in the arguments it needs nothing.
        {"#action {%1 waves} {smile;%1}", "#system touch pwned waves", "smile\n\r\\#system touch pwned\n\r"},
        {"#action {%1 waves} {%1}", " #system touch pwned waves", "\\#system touch pwned\n\r"},
        {"#action {%1 waves} {say %1}", "#system touch pwned waves", "say #system touch pwned\n\r"},
        // The user's own variables in the commands still expand.
        {"#action {%1 bows} {say %1 to $secret}", "$secret bows", "say $secret to xyz\n\r"},
        // Through the user's own alias the captures stay text too.
        {"#action {%1 whispers} {relay %1}", "$secret;#system touch pwned whispers", "say $secret;#system touch pwned\n\r"},
        {"#action {%1 whispers} {relay %1}", "{$secret} $$secret}{ whispers", "say {$secret} $$secret}{\n\r"},
        // $N leaves the semicolons out, as for any other text.
        {"#action {%1 nods} {say $1}", "a;b$secret nods", "say ab$secret\n\r"},
        // An expression's groups and whole match are captures like any other.
        {"#action {/^(.*) waves$/} {%1;smile}", "{x};#system touch pwned waves", "{x};#system touch pwned\n\rsmile\n\r"},
        {"#action {/^(.*) waves$/} {smile;%1}", "#system touch pwned waves", "smile\n\r\\#system touch pwned\n\r"},
        {"#action {/^\\s*(.*) waves$/} {%1}", " #system touch pwned waves", "\\#system touch pwned\n\r"},
        {"#action {/^#.*waves$/} {%0}", "#system touch pwned waves", "\\#system touch pwned waves\n\r"},
        {"#action {/(\\S+) bows/} {say %1 to $secret}", "$secret bows", "say $secret to xyz\n\r"},
        {"#action {/^(.*) whispers$/} {relay %1}", "{$secret} $$secret}{ whispers", "say {$secret} $$secret}{\n\r"},
        {"#action {/^(.*) nods$/} {say $1}", "a;b$secret nods", "say ab$secret\n\r"},
    };
    for (const auto& c : cases) {
        type_line("#unaction {*}");
        type_line(c.action);
        sent();
        feed(std::string(c.line) + "\r\n");
        EXPECT_EQ(sent(), c.sent) << c.action;
        EXPECT_FALSE(pwned()) << c.action;
    }
}

// A capture keeps every character inside braces at any depth, an unmatched } or { too,
// and still runs nothing of its own.
TEST_F(server_action_test, captures_keep_unmatched_braces_at_any_depth) {
    struct { const char* action; const char* line; const char* sent; } cases[] = {
        {"#action {%1 tells you %2} {#if {1} {reply %%2}}", "Bob tells you smile :} ok", "reply smile :} ok\n\r"},
        {"#action {%1 tells you %2} {#if {1} {reply %%2}}", "Bob tells you smile :{ ok", "reply smile :{ ok\n\r"},
        {"#action {%1 tells you %2} {#if {1} {#if {1} {reply %%%2}}}", "Bob tells you a}}b{c", "reply a}}b{c\n\r"},
        {"#action {%1 tells you %2} {#if {1} {reply %%2;nod}}", "Bob tells you x} ;#system touch pwned",
         "reply x} ;#system touch pwned\n\rnod\n\r"},
        {"#action {%1 tells you %2} {#if {1} {reply %%2}}", "Bob tells you }{#system touch pwned}",
         "reply }{#system touch pwned}\n\r"},
        {"#action {%1 tells you %2} {#loop {1,2} {reply %%2}}", "Bob tells you :}", "reply :}\n\rreply :}\n\r"},
        {"#action {%1 tells you %2} {#if {1} {reply %%2}}", "Bob tells you ends in \\", "reply ends in \\\n\r"},
    };
    for (const auto& c : cases) {
        type_line("#unaction {*}");
        type_line(c.action);
        sent();
        feed(std::string(c.line) + "\r\n");
        EXPECT_EQ(sent(), c.sent) << c.action << " / " << c.line;
        EXPECT_FALSE(pwned()) << c.line;
    }
}

TEST_F(server_action_test, long_expansions_are_cut_between_characters) {
    // Each capture is 600 bytes of two-byte characters; the commands are cut at a working
    // buffer, and where that falls inside a character, back to the last whole one.
    type_line("#action {%1 waves} {say %1%1}");
    type_line("#action {%1 bows} {say x%1%1}");
    sent();
    std::string e_acute = "\xc3\xa9";
    std::string capture;
    for (int i = 0; i < 300; ++i) capture += e_acute;
    std::string kept;
    for (int i = 0; i < 509; ++i) kept += e_acute;
    feed(capture + " waves\r\n");
    EXPECT_EQ(sent(), "say " + kept + "\n\r");
    feed(capture + " bows\r\n");
    EXPECT_EQ(sent(), "say x" + kept + "\n\r");
}

TEST_F(server_action_test, percent_runs_in_the_commands_are_text_unless_one_names_a_capture) {
    type_line("#action {%1 nods} {say %%1 %1 %a 100%}");
    type_line("#action {%1 bows} {say {%%1} %%1 $1}");
    sent();
    feed("Bob nods\r\n");
    EXPECT_EQ(sent(), "say %%1 Bob %a 100%\n\r");
    // Inside braces a capture needs one more %.
    feed("Bob bows\r\n");
    EXPECT_EQ(sent(), "say {Bob} %%1 Bob\n\r");
}

TEST_F(server_action_test, commands_cut_inside_a_capture_reference_lose_the_whole_reference) {
    // The value fills a working buffer, so the expansion is cut inside the placeholder of
    // its last capture: none of that placeholder may reach the parser (a ; or digit of it
    // would send lines of its own).
    for (std::size_t filler : {1016, 1017, 1018}) {
        type_line("#unaction {*}");
        std::string head = "say " + std::string(filler, 'v');
        list_insert(game->actions.get(), "%1 waves", (head + "%1").c_str());
        sent();
        feed("Bob waves\r\n");
        EXPECT_EQ(sent(), head + "\n\r") << filler;
    }
}

TEST_F(server_action_test, client_messages_keep_their_expansion) {
    type_line("#variable {secret} {xyz}");
    type_line("#action {%0 tells you %1} {say %1}");
    sent();
    trigger_actions("Bob tells you $secret", game, line_source::client);
    EXPECT_EQ(sent(), "say xyz\n\r");
}

TEST_F(server_action_test, presub_and_ignore_decide_what_actions_see) {
    type_line("#substitute {orc} {a troll}");
    type_line("#action {troll} {kill troll}");
    type_line("#action {orc} {flee}");
    sent();
    struct { int presub; int ignore; const char* sent; } cases[] = {
        {1, 0, "kill troll\n\r"},   // actions see the substituted line
        {0, 0, "flee\n\r"},         // actions see the line as it came
        {1, 1, ""},
        {0, 1, ""},
    };
    for (const auto& c : cases) {
        settings.presub_on = c.presub;
        settings.ignore_actions = c.ignore;
        feed("an orc arrives\r\n");
        EXPECT_EQ(sent(), c.sent) << c.presub << c.ignore;
    }
}

TEST_F(server_action_test, password_prompt_without_line_end_turns_echo_off) {
    struct { int ignore; int echo_after; } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases) {
        settings.input_echo = 1;
        settings.ignore_actions = c.ignore;
        feed("Welcome.\r\nPassword: ");
        process_held_prompt(game);  // its wait is over: the unfinished line is a prompt
        EXPECT_EQ(settings.input_echo, c.echo_after) << c.ignore;
    }
}
