// #bind and #unbind, and bound keys pressed in the main loop: the commands run as a typed
// line, the line being typed stays, the keypad switches to application mode while bound.
#include "commands/keys.h"

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "command/parser.h"
#include "console/cells.h"
#include "console/editor.h"
#include "console/headless.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "keys/bindings.h"
#include "support/fixture.h"

namespace {

struct keys_test : client_test {
    static void clear_output() {
        reset_cells();
        reset_screen();
    }
    // Queues the keys and runs the main loop until none is waiting. The limit of 100 passes ends
    // the loop even if a key is never taken.
    static void press(const std::string& keys) {
        headless_push_keys(keys);
        for (int i = 0; i < 100 && key_waiting(); ++i) main_loop_pass();
    }
};

TEST_F(keys_test, bad_input_says_why_and_changes_nothing) {
    // The bars stand for the ends of screen rows: the loop below joins the shown rows with one
    // after each, so the breaks in this long message are checked too.
    const std::string unknown_tail =
        "}. THESE KEYS CAN BE BOUND:|"
        "F1-F12, Shift-F1-F12, Ctrl-F1-F12, Alt-F1-F12, Alt-a to Alt-z,|"
        "Ctrl-a to Ctrl-y (not c h i j m q s), KP0-KP9, KP/ KP* KP- KP+ KP. KPEnter,|"
        "Up Down Left Right Home End PgUp PgDn Insert Delete Ctrl-Left Ctrl-Right,|"
        "Shift-Up Shift-Down Tab|";
    const struct {
        const char* line;
        std::string message;
    } cases[] = {
        {"#bind {Enter} {say hi}", "#UNKNOWN KEY {Enter" + unknown_tail},
        {"#bind {Backspace} {say hi}", "#UNKNOWN KEY {Backspace" + unknown_tail},
        {"#bind {x} {say hi}", "#UNKNOWN KEY {x" + unknown_tail},
        {"#bind {F13}", "#UNKNOWN KEY {F13" + unknown_tail},
        {"#bind {F2}", "#THAT KEY IS NOT BOUND.|"},
        {"#bind {F2 {say hi}", "#THE BRACES DON'T MATCH - NOTHING CHANGED.|"},
        {"#unbind", "#UNBIND WHICH KEY? (* UNBINDS ALL)|"},
        {"#unbind {F2}", "#THAT KEY IS NOT BOUND.|"},
        {"#unbind {F1}}", "#THE BRACES DON'T MATCH - NOTHING CHANGED.|"},
    };
    // F1 is bound anew for every row, and the closing #bind listing must show it unchanged and
    // alone.
    for (const auto& c : cases) {
        reset_client();
        type_line("#bind {F1} {say kept}");
        clear_output();
        type_line(c.line);
        std::string shown;
        for (const auto& row : shown_lines()) shown += row + "|";
        EXPECT_EQ(shown, c.message) << c.line;
        clear_output();
        type_line("#bind");
        EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#THESE KEYS HAVE BEEN BOUND:", "{F1}={say kept}"})) << c.line;
    }
}

TEST_F(keys_test, bind_replace_show_and_unbind_in_any_spelling) {
    // Key names match in any case but are shown in one spelling, so f1 and F1 are the same key and
    // the second line replaces {one}. Alt-x is unbound by name first, which leaves only F1 for
    // {*}.
    type_line("#bind {f1} {one}");
    type_line("#bind {F1} {two}");
    type_line("#bind {alt-X} {#showme x}");
    type_line("#bind {F1}");
    type_line("#unbind {ALT-x}");
    type_line("#unbind {*}");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Ok. {F1} now runs {one}.", "#Ok. {F1} now runs {two}.",
                                                       "#Ok. {Alt-x} now runs {#showme x}.", "{F1}={two}",
                                                       "#Ok. {Alt-x} is no longer bound.",
                                                       "#Ok. {F1} is no longer bound."}));
}

TEST_F(keys_test, a_bound_key_runs_its_commands_and_leaves_the_typed_text) {
    type_line("#alias {greet} {#showme hello %0}");
    type_line("#bind {F1} {greet you;#showme second}");
    type_line("#bind {Ctrl-a} {#showme ctrl}");
    clear_output();
    // The keys are pressed in the middle of a line. F1's text is split at the semicolon and its
    // alias expanded, so "greet you" shows "hello you".
    press("abc");
    press("\xe0\x3b");   // F1
    press("\x01");       // Ctrl-A, which otherwise goes to the start of the line
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"hello you", "second", "ctrl"}));
    EXPECT_STREQ(editor.input_line, "abc");
    // The cursor still stands behind the c, so the bound Ctrl-A did not also move it to the start.
    EXPECT_EQ(editor.cursor, 3u);
    press("\r");
    EXPECT_STREQ(editor.input_line, "");
}

TEST_F(keys_test, a_bound_key_may_unbind_itself) {
    type_line("#bind {F2} {#showme once;#unbind F2}");
    clear_output();
    // The key's own commands remove its binding while they run, and the rest of the work must not
    // depend on the removed entry.
    press("\xe0\x3c");
    press("\xe0\x3c");   // unbound now: the editor beeps
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"once", "#Ok. {F2} is no longer bound."}));
}

TEST_F(keys_test, the_keypad_is_in_application_mode_while_a_keypad_key_is_bound) {
    // Only a keypad key switches the mode: binding F1 leaves it off, KP8 turns it on.
    EXPECT_FALSE(headless_stats.keypad_application);
    type_line("#bind {F1} {x}");
    EXPECT_FALSE(headless_stats.keypad_application);
    type_line("#bind {KP8} {#showme north}");
    EXPECT_TRUE(headless_stats.keypad_application);
    clear_output();
    press("\xe0\x9a");                        // KP8: bound
    press(std::string("\xe0\x92\xe0\x02", 4));   // KP0 and KP.: unbound, they type
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"north"});
    // In application mode the terminal sends codes for the whole keypad, so the keys that are not
    // bound must be turned back into the characters they type.
    EXPECT_STREQ(editor.input_line, "0.");
    press(std::string("\xe0\x03", 2));           // KPEnter ends the line
    EXPECT_STREQ(editor.input_line, "");
    // Enter empties the line being edited, but the finished text stays readable in entered_line.
    EXPECT_STREQ(editor.entered_line, "0.");
    // F1 is still bound here, yet the mode must end because no keypad key is.
    type_line("#unbind {KP8}");
    EXPECT_FALSE(headless_stats.keypad_application);
}

}  // namespace
