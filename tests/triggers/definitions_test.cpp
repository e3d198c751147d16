// #action, #alias and their "un" commands: the target list, the listing forms, the
// messages and their switches, the counters.
#include "commands/definitions.h"
#include "triggers/definitions.h"

#include <cstring>
#include <string>
#include <vector>

#include "console/cells.h"
#include "console/screen.h"
#include "base/settings.h"
#include "base/text.h"
#include "lists/list.h"
#include "support/wire_session.h"

namespace {

using lines = std::vector<std::string>;
using handler = session_record* (*)(const char*, session_record*);

// The tests call the command functions directly and check three things they leave behind: rows on
// the screen, entries in the lists and the counts in definitions_made. Clearing the screen before
// each command while keeping the definitions lets a test build up state step by step and still see
// one command's output alone. Where a test needs an empty client halfway through, it calls
// reset_client itself.
struct definitions_test : wire_test {
    // Runs one command on a cleared screen (definitions kept) and returns what it showed.
    lines run(handler fn, const char* arg, session_record* session = nullptr) {
        reset_cells();
        reset_screen();
        fn(arg, session);
        return shown_lines();
    }
};

// The walk starts at head->next because the head itself carries no entry, so an empty list gives
// an empty vector. Entries come out in list order, so comparing the result also checks the
// sorting.
lines entries(const listhead* head) {
    lines all;
    for (const list_entry* e = head->next.get(); e; e = e->next.get()) all.push_back(e->key + "=" + e->value);
    return all;
}

TEST_F(definitions_test, list_show_prints_one_braced_line_per_entry_for_no_session) {
    list_owner head = list_new();
    list_insert(head.get(), "zz", "two");
    list_insert(head.get(), "foo", "bar");
    list_insert(head.get(), "empty", "");
    list_show(head.get());
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"{empty}={}", "{foo}={bar}", "{zz}={two}"}));

    // A listing line is cut to a working buffer, never overrun.
    reset_client();
    // The key alone is 1500 characters, so the cut falls inside it and "}={v}" never appears.
    list_owner long_one = list_new();
    list_insert(long_one.get(), std::string(1500, 'k').c_str(), "v");
    list_show(long_one.get());
    // One long line fills several screen rows, so the rows are joined before the length is
    // measured. The lower bound of 1000 catches a cut that comes much too early.
    std::string all;
    for (const auto& row : shown_lines()) all += row;
    // Cut, not wrapped into a second line; the closing part is what is lost.
    EXPECT_LE(all.size(), line_max_chars);
    EXPECT_GT(all.size(), 1000u);
    EXPECT_EQ(all, "{" + std::string(all.size() - 1, 'k'));

    // The list belongs to the test, so its three entries are still there after the reset; the
    // empty screen comes from output_echo being 0.
    reset_client();
    settings.output_echo = 0;
    list_show(head.get());
    EXPECT_TRUE(shown_lines().empty());
}

}  // namespace

TEST_F(definitions_test, defining_confirms_counts_and_replaces) {
    struct { handler fn; const char* arg; const char* key; const char* message; const int* count; listhead* (*list)(); } cases[] = {
        {cmd_action, "{You are hungry} {eat bread}", "You are hungry", "#Ok. {You are hungry} now triggers {eat bread}",
         &definitions_made[kind_action], [] { return global_actions.get(); }},
        {cmd_alias, "{k} {kill %1}", "k", "#Ok. {k} aliases {kill %1}.", &definitions_made[kind_alias],
         [] { return global_aliases.get(); }},
    };
    // The count goes from 1 to 2 although the list still holds one entry: it counts definitions
    // made, and replacing a key is one more of them.
    for (const auto& c : cases) {
        reset_client();
        EXPECT_EQ(run(c.fn, c.arg), lines{c.message}) << c.arg;
        EXPECT_EQ(*c.count, 1) << c.arg;
        std::string again = std::string("{") + c.key + "} {other}";
        c.fn(again.c_str(), nullptr);
        EXPECT_EQ(*c.count, 2) << c.arg;
        EXPECT_EQ(entries(c.list()), lines{std::string(c.key) + "=other"}) << c.arg;
    }
    // Unbraced: a word, then the rest of the command up to a ; outside braces.
    reset_client();
    // The first ; outside braces ends the command, so the value is "eat bread" and "{x;y}" is
    // dropped. In the alias the outer braces are removed, while the inner pair and the ; inside
    // are kept, giving "n;{e}".
    cmd_action("hungry eat bread; {x;y}", nullptr);
    cmd_alias("go {n;{e}};ignored", nullptr);
    EXPECT_EQ(entries(global_actions.get()), lines{"hungry=eat bread"});
    EXPECT_EQ(entries(global_aliases.get()), lines{"go=n;{e}"});
}

TEST_F(definitions_test, listing_and_showing) {
    cmd_action("{zz} {one}", nullptr);
    cmd_action("{hungry} {eat bread}", nullptr);
    cmd_action("{hp low} {quaff}", nullptr);
    cmd_alias("{kill} {kill orc}", nullptr);
    // Listings are sorted, not in order of definition: "hp low" comes before "hungry" because p
    // sorts before u. A pattern must cover the whole key, so {k} does not find "kill" but {k*}
    // does.
    struct { handler fn; const char* arg; lines shown; } cases[] = {
        {cmd_action, "", {"#THESE ACTIONS HAS BEEN DEFINED:", "{hp low}={quaff}", "{hungry}={eat bread}", "{zz}={one}"}},
        {cmd_action, "{hungry}", {"{hungry}={eat bread}"}},
        {cmd_action, "h*", {"{hp low}={quaff}", "{hungry}={eat bread}"}},
        {cmd_action, "{nothing}", {"#That action is not defined."}},
        {cmd_alias, "", {"#THESE ALIASES HAVE BEEN DEFINED:", "{kill}={kill orc}"}},
        {cmd_alias, "{k}", {"#THAT ALIAS IS NOT DEFINED."}},
        {cmd_alias, "{k*}", {"{kill}={kill orc}"}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.fn, c.arg), c.shown) << c.arg;
    EXPECT_EQ(definitions_made[kind_action], 3);  // showing defines nothing
}

TEST_F(definitions_test, deleting_by_pattern) {
    cmd_alias("{kill} {kill orc}", nullptr);
    cmd_alias("{k} {kick}", nullptr);
    cmd_alias("{n} {north}", nullptr);
    // Only the key that is exactly "k" goes and "kill" stays. The alias is then defined again so
    // that {k*} has two entries to delete, each with its own message.
    EXPECT_EQ(run(cmd_unalias, "{k}"), lines{"#Ok. {k} is no longer an alias."});
    EXPECT_EQ(entries(global_aliases.get()), (lines{"kill=kill orc", "n=north"}));
    cmd_alias("{k} {kick}", nullptr);
    EXPECT_EQ(run(cmd_unalias, "{k*}"), (lines{"#Ok. {k} is no longer an alias.", "#Ok. {kill} is no longer an alias."}));
    EXPECT_EQ(entries(global_aliases.get()), lines{"n=north"});
    EXPECT_EQ(run(cmd_unalias, "k*"), lines{"#THAT ALIAS IS NOT DEFINED."});

    cmd_action("{zz} {1}", nullptr);
    cmd_action("{aa} {2}", nullptr);
    // An empty argument matches nothing here, while for cmd_action it lists everything. Both
    // actions survive this step, as the next one shows by deleting them.
    EXPECT_EQ(run(cmd_unaction, ""), lines{"#THAT ACTION IS NOT DEFINED."});
    EXPECT_EQ(run(cmd_unaction, "{*}"), (lines{"#Ok. {aa} is no longer a trigger.", "#Ok. {zz} is no longer a trigger."}));
    EXPECT_EQ(global_actions->next, nullptr);
    EXPECT_EQ(run(cmd_unaction, "{*}"), lines{"#THAT ACTION IS NOT DEFINED."});
}

TEST_F(definitions_test, switches_silence_confirmations_but_not_listings) {
    // The switches are indexed by kind, so actions and aliases are silenced separately. The cases
    // below run in order on the same lists: {x} from the first is what the sixth shows, and the
    // second {a} deletion has nothing left to delete.
    settings.message_switches[kind_action] = 0;
    settings.message_switches[kind_alias] = 0;
    struct { handler fn; const char* arg; lines shown; } cases[] = {
        {cmd_action, "{x} {y}", {}},
        {cmd_action, "{missing}", {}},
        {cmd_unaction, "{missing}", {}},
        {cmd_alias, "{a} {b}", {}},
        {cmd_alias, "{missing}", {}},
        {cmd_action, "{x}", {"{x}={y}"}},
        {cmd_action, "", {"#THESE ACTIONS HAS BEEN DEFINED:", "{x}={y}"}},
        {cmd_unalias, "{a}", {}},
        {cmd_unalias, "{a}", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.fn, c.arg), c.shown) << c.arg;
    // One each: a silenced definition still counts, while lookups, listings and deletions do not.
    EXPECT_EQ(definitions_made[kind_action], 1);
    EXPECT_EQ(definitions_made[kind_alias], 1);
    EXPECT_EQ(entries(global_actions.get()), lines{"x=y"});
    EXPECT_EQ(global_aliases->next, nullptr);
    // The aliases switch does not silence actions.
    settings.message_switches[kind_action] = 1;
    EXPECT_EQ(run(cmd_action, "{p} {q}"), lines{"#Ok. {p} now triggers {q}"});
}

TEST_F(definitions_test, sessions_have_their_own_lists) {
    cmd_action("{common} {x}", nullptr);
    // Each session gets its own copy of the global list, so "common" is in all three lists and a
    // later change to one must not show up in the others.
    session_record* one = add_session("one");
    one->actions = list_copy(global_actions.get());
    session_record* two = add_session("two", false);
    two->actions = list_copy(global_actions.get());

    EXPECT_EQ(run(cmd_action, "{mine} {y}", one), lines{"#Ok. {mine} now triggers {y}"});
    EXPECT_EQ(entries(one->actions.get()), (lines{"common=x", "mine=y"}));
    EXPECT_EQ(entries(two->actions.get()), lines{"common=x"});
    EXPECT_EQ(entries(global_actions.get()), lines{"common=x"});

    // A session that is not the active one gets its definition without a word on screen.
    EXPECT_EQ(run(cmd_alias, "{quiet} {z}", two), lines{});
    EXPECT_EQ(entries(two->aliases.get()), lines{"quiet=z"});
    // The definition for the inactive session counts although nothing was shown.
    EXPECT_EQ(definitions_made[kind_alias], 1);
    EXPECT_EQ(run(cmd_unaction, "{*}", two), lines{});
    EXPECT_EQ(two->actions->next, nullptr);
    EXPECT_EQ(entries(one->actions.get()), (lines{"common=x", "mine=y"}));
}

TEST_F(definitions_test, only_the_missing_action_message_reaches_the_actions) {
    session_record* s = add_session("one");
    // The patterns are the client's own messages, so an action fires only if that message is
    // passed through the session's actions.
    cmd_action("{#That action is not defined.} {seen action}", s);
    cmd_action("{#THAT ALIAS IS NOT DEFINED.} {seen alias}", s);
    cmd_action("{#THAT ACTION IS NOT DEFINED.} {seen unaction}", s);
    // Takes what has been sent so far, so that the last check sees only what the three failing
    // commands cause.
    sent();
    cmd_action("{nothing}", s);
    cmd_alias("{nothing}", s);
    cmd_unaction("{nothing}", s);
    EXPECT_EQ(sent(), "seen action\n\r");
}

TEST_F(definitions_test, long_confirmations_are_cut) {
    // The argument fits a working buffer; the confirmation quoting it twice does not.
    std::string key(510, 'k'), value(505, 'v');
    std::string arg = "{" + key + "} {" + value + "}";
    lines shown = run(cmd_action, arg.c_str());
    std::string all;
    for (const auto& row : shown) all += row;
    EXPECT_LE(all.size(), line_max_chars);
    // The first 532 characters, up to the brace that opens the value, must be intact, so the cut
    // may only fall in the value or after it.
    EXPECT_EQ(all.substr(0, 6 + key.size() + 16), "#Ok. {" + key + "} now triggers {");
    EXPECT_EQ(entries(global_actions.get()), lines{key + "=" + value});  // stored whole
}
