// #variable and #unvariable: setting, listing, showing and deleting, with their messages.

#include <string>
#include <vector>

#include "expand/substitute.h"
#include "commands/definitions.h"
#include "console/cells.h"
#include "console/screen.h"
#include "base/settings.h"
#include "base/text.h"
#include "lists/list.h"
#include "support/wire_session.h"
#include "triggers/definitions.h"

namespace {

using lines = std::vector<std::string>;

struct variables_test : wire_test {
    // Clearing the cells and screen first means the returned lines come from this one command and
    // not from earlier ones. A null session works on the global variables.
    lines run(session_record* (*fn)(const char*, session_record*), const char* arg, session_record* session = nullptr) {
        reset_cells();
        reset_screen();
        fn(arg, session);
        return shown_lines();
    }
};

}  // namespace

TEST_F(variables_test, set_show_list_and_delete) {
    // The steps share one variable list, so their order matters: {hp} shows 90 because the second
    // step replaced 100, and the second {h*} delete finds nothing because the first removed both
    // hp and hpmax.
    struct { session_record* (*fn)(const char*, session_record*); const char* arg; lines shown; } steps[] = {
        {cmd_variable, "{hp} {100}", {"#Ok. $hp is now set to {100}."}},
        {cmd_variable, "{hp} {90}", {"#Ok. $hp is now set to {90}."}},
        {cmd_variable, "{hpmax} {120}", {"#Ok. $hpmax is now set to {120}."}},
        {cmd_variable, "{my_hp} {5}", {"#Ok. $my_hp is now set to {5}."}},
        {cmd_variable, "target a big orc", {"#Ok. $target is now set to {a big orc}."}},
        {cmd_variable, "{hp}", {"{hp}={90}"}},
        {cmd_variable, "{h*}", {"{hp}={90}", "{hpmax}={120}"}},
        {cmd_variable, "{mana}", {"#THAT VARIABLE IS NOT DEFINED."}},
        {cmd_variable, "", {"#THESE VARIABLES HAVE BEEN SET:", "{hp}={90}", "{hpmax}={120}", "{my_hp}={5}",
                            "{target}={a big orc}"}},
        {cmd_unvariable, "{h*}", {"#Ok. $hp is no longer a variable.", "#Ok. $hpmax is no longer a variable."}},
        {cmd_unvariable, "{h*}", {"#THAT VARIABLE IS NOT DEFINED."}},
        {cmd_unvariable, "{*}", {"#Ok. $my_hp is no longer a variable.", "#Ok. $target is no longer a variable."}},
    };
    for (const auto& s : steps) EXPECT_EQ(run(s.fn, s.arg), s.shown) << s.arg;
    // The list keeps a head node, so an empty list is a head with no next.
    EXPECT_EQ(global_variables->next, nullptr);
    // Five set commands ran, counting both for hp; showing and deleting leave the count alone.
    EXPECT_EQ(definitions_made[kind_variable], 5);
}

TEST_F(variables_test, names_with_other_characters_are_kept_but_not_referable) {
    cmd_variable("{my_hp} {5}", nullptr);
    cmd_variable("{my} {M}", nullptr);
    char dst[text_cap];
    // The reference ends at the underscore, so $my becomes M and _hp stays as plain text, even
    // though my_hp is defined.
    substitute_variables("$my_hp", dst, nullptr);
    EXPECT_STREQ(dst, "M_hp");
}

TEST_F(variables_test, switch_off_and_sessions) {
    // With the switch at 0, both the confirmation and the not-defined message vanish, but the set
    // still takes effect and a matching lookup still prints.
    settings.message_switches[kind_variable] = 0;
    EXPECT_EQ(run(cmd_variable, "{hp} {1}"), lines{});
    EXPECT_EQ(run(cmd_variable, "{nope}"), lines{});
    EXPECT_EQ(run(cmd_unvariable, "{nope}"), lines{});
    EXPECT_EQ(run(cmd_variable, "{hp}"), lines{"{hp}={1}"});
    EXPECT_EQ(definitions_made[kind_variable], 1);
    settings.message_switches[kind_variable] = 1;
    // Turning off the alias kind must not silence variable messages.
    settings.message_switches[kind_alias] = 0;
    EXPECT_EQ(run(cmd_variable, "{hp} {2}"), lines{"#Ok. $hp is now set to {2}."});

    session_record* s = add_session("one");
    // The session gets its own copy, so setting hp to 3 there leaves the global 2 intact, as does
    // deleting it below.
    s->variables = list_copy(global_variables.get());
    cmd_variable("{hp} {3}", s);
    char dst[text_cap];
    substitute_variables("$hp", dst, s);
    EXPECT_STREQ(dst, "3");
    substitute_variables("$hp", dst, nullptr);
    EXPECT_STREQ(dst, "2");
    EXPECT_EQ(run(cmd_unvariable, "{hp}", s), lines{"#Ok. $hp is no longer a variable."});
    EXPECT_EQ(list_find(global_variables.get(), "hp")->value, "2");
}
