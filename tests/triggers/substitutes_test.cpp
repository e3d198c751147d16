// Substitutes, gags and antisubstitutes: the commands with their messages and the line step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/definitions.h"
#include "console/cells.h"
#include "console/screen.h"
#include "app/pipeline.h"
#include "base/settings.h"
#include "lists/list.h"
#include "session/session.h"
#include "support/fixture.h"
#include "triggers/definitions.h"
#include "triggers/highlights.h"
#include "triggers/substitutes.h"

namespace {

using command_fn = session_record* (*)(const char*, session_record*);

// Both helpers pass a null session, so the commands and the line step work on the global lists.
// The tests that use them therefore set up and inspect global_substitutes, global_antisubs and
// global_variables, with no session created.
struct substitutes_test : client_test {
    // Runs one command on an empty screen and returns the lines it showed.
    std::vector<std::string> run(command_fn fn, const char* arg) {
        // Cells and screen are cleared first, so that shown_lines() returns only what this command
        // printed. The definitions stay, which lets one call build on the one before.
        reset_cells();
        reset_screen();
        fn(arg, nullptr);
        return shown_lines();
    }
    // apply_substitutes rewrites the line in place, hence the writable copy. The text and its
    // terminating zero must fit in text_cap, as strcpy checks no length.
    std::string substituted(const char* text) {
        char line[text_cap];
        std::strcpy(line, text);
        apply_substitutes(line, nullptr);
        return line;
    }
};

}  // namespace

TEST_F(substitutes_test, commands_and_their_messages) {
    // The steps share one set of lists, so their order matters: the listing in the fourth step
    // shows what the first two defined, and the second {*} reports nothing defined because the
    // first removed both entries.
    struct { command_fn fn; const char* arg; std::vector<std::string> shown; } steps[] = {
        {cmd_substitute, "{hungry} {HUNGRY!}", {"#Ok. {HUNGRY!} now replaces {hungry}."}},
        {cmd_substitute, "{tells you} {.}", {"#Ok. {tells you} is now gagged."}},
        {cmd_substitute, "{tells you}", {"{tells you}={}"}},
        {cmd_substitute, "", {"#THESE SUBSTITUTES HAVE BEEN DEFINED:", "{hungry}={HUNGRY!}", "{tells you}={}"}},
        {cmd_substitute, "{zzz}", {"#THAT SUBSTITUTE IS NOT DEFINED."}},
        {cmd_unsubstitute, "{*}", {"#Ok. {hungry} is no longer substituted.", "#Ok. {tells you} is no longer gagged."}},
        {cmd_unsubstitute, "{*}", {"#THAT SUBSTITUTE IS NOT DEFINED."}},
        {cmd_antisubstitute, "{auction}", {"Ok. Any line with {auction} will not be subbed."}},
        {cmd_antisubstitute, "", {"#THESE ANTISUBSTITUTES HAS BEEN DEFINED:", "{auction}={auction}"}},
        {cmd_unantisubstitute, "{auc*}", {"#Ok. Lines with {auction} will now be subbed."}},
        {cmd_unantisubstitute, "{auc*}", {"#THAT ANTISUBSTITUTE IS NOT DEFINED."}},
    };
    for (const auto& s : steps) EXPECT_EQ(run(s.fn, s.arg), s.shown) << s.arg;
}

TEST_F(substitutes_test, gag_is_the_dot_replacement) {
    cmd_substitute("{x} {.}", nullptr);
    // The dot is translated when the command stores the entry: a gag is an ordinary substitute
    // whose replacement is empty, which is also why listings show it as {tells you}={}.
    list_entry* gag = list_find(global_substitutes.get(), "x");
    ASSERT_NE(gag, nullptr);
    EXPECT_EQ(gag->value, "");
    EXPECT_EQ(substituted("a x b"), "");
}

TEST_F(substitutes_test, silent_definitions_still_count_and_replace) {
    settings.message_switches[kind_substitute] = 0;
    settings.message_switches[kind_antisub] = 0;
    EXPECT_TRUE(run(cmd_substitute, "{a} {b}").empty());
    EXPECT_TRUE(run(cmd_substitute, "{a} {c}").empty());
    EXPECT_TRUE(run(cmd_antisubstitute, "{x}").empty());
    EXPECT_TRUE(run(cmd_antisubstitute, "{x}").empty());
    EXPECT_TRUE(run(cmd_unsubstitute, "{nothing}").empty());
    // Definitions are counted, not entries: {a} is defined twice and gives 2, though the second
    // only changes its value from b to c.
    EXPECT_EQ(definitions_made[kind_substitute], 2);
    EXPECT_EQ(definitions_made[kind_antisub], 2);
    EXPECT_EQ(list_find(global_substitutes.get(), "a")->value, "c");
    int antisubs = 0;
    // The list starts with a head that is no entry, so the walk begins at its next. Defining {x}
    // twice must leave a single entry.
    for (const list_entry* e = global_antisubs->next.get(); e; e = e->next.get()) ++antisubs;
    EXPECT_EQ(antisubs, 1);
}

// A match replaces the whole line, and the next key is tried on the result: "a cat here" becomes
// "dog" through cat, then "wolf" through dog.
TEST_F(substitutes_test, every_matching_substitute_applies_in_key_order) {
    struct {
        std::vector<std::pair<const char*, const char*>> subs;
        const char* line;
        const char* result;
    } cases[] = {
        {{{"hungry", "HUNGRY!"}}, "You are hungry now.", "HUNGRY!"},
        {{{"%0 tells you %1", "%0: %1"}}, "Bob tells you hi", "Bob: hi"},
        {{{"cat", "dog"}, {"dog", "wolf"}}, "a cat here", "wolf"},
        {{{"cat", "ant"}, {"dog", "cat"}}, "a dog", "cat"},          // cat was tried before dog made one
        {{{"a", "."}, {"b", "B"}}, "a b", ""},                        // a gag empties, later ones see nothing
        {{{"hp", "HP $hp"}}, "your hp", "HP 100"},                   // variables in the replacement
        {{{"$who waves", "someone waves"}}, "Bob waves", "someone waves"},
        {{{"nothing", "x"}}, "other text", "other text"},
    };
    for (const auto& c : cases) {
        // Drops the substitutes of the previous case, which would otherwise apply here too. It
        // clears the variables as well, so both are inserted again each round.
        reset_client();
        list_insert(global_variables.get(), "hp", "100");
        list_insert(global_variables.get(), "who", "Bob");
        // list_insert bypasses the command and its handling of the dot, so the table's "." is
        // turned into the empty replacement here.
        for (const auto& s : c.subs) list_insert(global_substitutes.get(), s.first, std::strcmp(s.second, ".") ? s.second : "");
        EXPECT_EQ(substituted(c.line), c.result) << c.line;
    }
}

TEST_F(substitutes_test, variable_patterns_follow_the_variables) {
    list_insert(global_variables.get(), "who", "Bob");
    list_insert(global_substitutes.get(), "$who waves", "someone waves");
    EXPECT_EQ(substituted("Bob waves"), "someone waves");
    // The substitute itself is left untouched while its variable changes. A pattern expanded once
    // and kept would go on matching "Bob waves" and miss "Ann waves".
    list_delete(global_variables.get(), list_find(global_variables.get(), "who"));
    list_insert(global_variables.get(), "who", "Ann");
    EXPECT_EQ(substituted("Bob waves"), "Bob waves");
    EXPECT_EQ(substituted("Ann waves"), "someone waves");
}

TEST_F(substitutes_test, long_replacement_is_cut_to_the_line_buffer) {
    // %1 takes the whole line and the replacement doubles it, so a line of n characters gives 2n,
    // cut at line_max_chars. The lengths lie at half the limit, just past it, and at the full
    // limit.
    list_insert(global_substitutes.get(), "%1", "%1%1");
    for (std::size_t len : {line_max_chars / 2, line_max_chars / 2 + 1, line_max_chars}) {
        std::string text(len, 'x');
        EXPECT_EQ(substituted(text.c_str()), std::string(std::min(2 * len, line_max_chars), 'x')) << len;
    }
}

TEST_F(substitutes_test, antisubstitute_protects_the_line_but_not_from_actions_or_highlights) {
    session_record* game = session_create("game", "", -1);
    // Lines of a session are shown only while it is the active one, and the action's message is
    // checked on the screen below.
    active_session = game;
    list_insert(game->antisubs.get(), "auction", "auction");
    list_insert(game->substitutes.get(), "auction", "");
    list_insert(game->actions.get(), "auction", "#nop seen");
    list_insert(game->highlights.get(), "auction", "bold");
    char line[text_cap] = "the auction starts";
    style_runs runs;
    process_server_line(line, runs, game);
    EXPECT_STREQ(line, "the auction starts");
    // "auction" covers positions 4 to 10 of the line, so the blanks at 3 and 11 on either side
    // must keep the default style.
    EXPECT_EQ(style_at(runs, 3), text_style{});
    EXPECT_EQ(style_at(runs, 4), style_from_pc_attribute(15));
    EXPECT_EQ(style_at(runs, 11), text_style{});
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"[ACTION: #nop seen]"});
    EXPECT_EQ(is_antisubstituted("no sale", game), 0);
    // Without the antisubstitute the gag takes the line.
    list_delete(game->antisubs.get(), game->antisubs->next.get());
    // The line is processed in place, so the second pass starts from a fresh copy.
    char other[text_cap] = "the auction starts";
    process_server_line(other, game);
    EXPECT_STREQ(other, "");
    active_session = nullptr;
}
