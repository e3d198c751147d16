// The expression evaluator with its one-level-per-operator order, its error messages, and
// the #if and #math commands.
#include "command/expression.h"
#include "expand/slots.h"
#include "commands/expressions.h"

#include <climits>
#include <string>
#include <vector>

#include "base/text.h"
#include "lists/list.h"
#include "support/wire_session.h"

namespace {

// These three messages are fixed text, whereas an expression that cannot be reduced gets a message
// quoting its input, built by invalid().
const char* const invalid_char = "#Error. Invalid expression in #if or #math";
const char* const unmatched = "#Unmatched parentheses error.";
const char* const division = "#Error. Division by zero in #if or #math";

// Quotes the text exactly as it was passed, blanks included, so "   " must come back as three
// spaces between the braces.
std::string invalid(const std::string& text) { return "#Invalid expression to evaluate in {" + text + "}"; }

}  // namespace

// With one level per operator, + binds tighter than - and * tighter than /. So 10-2+3 is 10-(2+3)
// = 5, and 8/2*2 is 8/4 = 2, while a repeated operator runs left to right: 12-4-2 is 8-2 = 6. !
// applies before +, making !5+1 equal 0+1. Division drops the fraction towards zero, and results
// wrap at 32 bits: 4294967297 is 2^32+1 and reads as 1. A second operand with no operator before
// it is ignored, which is why "1 2" gives 1.
TEST_F(client_test, expression_values) {
    struct { const char* text; std::int32_t value; } cases[] = {
        {"1+2*3", 7},      {"10-2+3", 5},    {"8/2*2", 2},      {"7/2", 3},       {"-7/2", -3},
        {"2*-3", -6},      {"(1+2)*3", 9},   {"((2))", 2},      {"(1)+(2)", 3},   {"1<2 = 1", 1},
        {"3>2>1", 0},      {"!0", 1},        {"!5+1", 1},       {"!(!1)", 1},     {"T&F", 0},
        {"T|F", 1},        {"1 && 0", 0},    {"2 == 2", 1},     {"2 = 2", 1},     {"3 != 4", 1},
        {"(4)-1", 4},      {"1 2", 1},       {"5-3", 2},        {"5 - 3", 2},     {"1>-1", 1},
        {"(-3)", -3},      {"2>=2", 1},      {"1>=2", 0},       {"2<=1", 0},      {"2<2", 0},
        {"0|0", 0},        {"3||0", 1},      {"2&&3", 1},       {"4&0", 0},       {"2+3*4", 14},
        {"2-1+1", 0},      {"12-4-2", 6},    {"8/4/2", 1},      {"2*3+4", 10},
        {"-5", -5},        {"T", 1},         {"F", 0},          {"007", 7},       {"  42  ", 42},
        {"2147483647+1", INT_MIN},           {"-2147483648-1", INT_MAX},         {"65536*65536", 0},
        {"-2147483648/-1", INT_MIN},         {"4294967297", 1},                  {"-4294967295", 1},
        {"(1+(2*(3+1)))", 9},                {"1=1=1", 1},                       {"0!=1", 1},
    };
    for (const auto& c : cases) {
        reset_client();
        expression_result result = evaluate_expression(c.text);
        EXPECT_EQ(result.value, c.value) << c.text;
        EXPECT_EQ(result.error, "") << c.text;
        EXPECT_TRUE(shown_lines().empty()) << c.text;
    }
}

// A character that fits no token is reported before the structure is looked at: "1+-" has a minus
// without digits and gets the invalid-character text, while "1+" is made of good tokens and gets
// its input quoted. A sign must touch its digits, a tab is not skipped as a space is, and only
// capital T and F are truth values. ")(" has equal numbers of both parentheses but is still
// unmatched, because order counts. For "(1+)*2" the message quotes the whole input, not the
// failing group.
TEST_F(client_test, expression_errors_give_one_message_and_zero) {
    struct { const char* text; std::string message; } cases[] = {
        {"12abc", invalid_char},   {"1\t+2", invalid_char},   {"t", invalid_char},
        {"-(3)", invalid_char},    {"- 3", invalid_char},     {"1+-", invalid_char},
        {"(1", unmatched},         {"1)", unmatched},         {")(", unmatched},
        {"()", invalid("()")},     {"1+", invalid("1+")},     {"!!1", invalid("!!1")},
        {"*2", invalid("*2")},     {"(1+)*2", invalid("(1+)*2")}, {"!", invalid("!")},
        {"", invalid("")},         {"   ", invalid("   ")},   {"1/0", division},
        {"(5/(3-3))+1", division}, {"7/(1-1)", division},
    };
    for (const auto& c : cases) {
        reset_client();
        expression_result result = evaluate_expression(c.text);
        EXPECT_EQ(result.value, 0) << c.text;
        EXPECT_EQ(result.error, c.message) << c.text;
        // The evaluator shows nothing itself; #if shows the message once.
        EXPECT_TRUE(shown_lines().empty()) << c.text;
        // Exactly one line is expected, so this also proves that the #showme did not run after the
        // error.
        cmd_if(("{" + std::string(c.text) + "} {#showme yes}").c_str(), nullptr);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{c.message}) << c.text;
    }
}

TEST_F(client_test, expression_token_table_limit) {
    // 99 tokens fill the table exactly; one more is refused instead of written past it.
    std::string fits = "1";
    // One number plus 49 pairs of operator and number makes 1 + 2*49 = 99 tokens, with the value 1
    // + 49 = 50.
    for (int i = 0; i < 49; ++i) fits += "+1";
    EXPECT_EQ(evaluate_expression(fits.c_str()).value, 50);
    EXPECT_EQ(evaluate_expression(fits.c_str()).error, "");
    std::string too_long = fits + "+";
    // The added "+1" brings the count to 101 tokens. The refusal has no message of its own but
    // uses the invalid-character one.
    EXPECT_EQ(evaluate_expression((too_long + "1").c_str()).value, 0);
    EXPECT_EQ(evaluate_expression((too_long + "1").c_str()).error, invalid_char);
    // A previous evaluation left in the table does not leak into an empty one.
    reset_client();
    EXPECT_EQ(evaluate_expression("5").value, 5);
    EXPECT_EQ(evaluate_expression("").value, 0);
}

// A minus directly after a closing parenthesis is read as the sign of the next number, so "(4)-1"
// becomes the operand 4 followed by the operand -1 with no operator between them. That explains
// the value 4 for this text in the table of values above. After a plain number, as in 5-3, the
// minus is an operator.
TEST(expression, tokens_are_chained_in_order) {
    ASSERT_TRUE(tokenize_expression("(4)-1 >= !2"));
    struct { std::int32_t next, kind, value; } expected[] = {
        {1, 0, 0}, {2, 15, 4}, {3, 1, 0}, {4, 15, -1}, {5, 8, 0}, {6, 2, 0}, {7, 15, 2},
    };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(token_table[i].next, expected[i].next) << i;
        EXPECT_EQ(token_table[i].kind, expected[i].kind) << i;
        // Only numbers, kind 15, carry a value worth comparing; for the other kinds the 0 in the
        // table is just a filler.
        if (expected[i].kind == 15) {
            EXPECT_EQ(token_table[i].value, expected[i].value) << i;
        }
    }
    // A next of 0 ends the chain, which works because no token can be followed by the first one.
    EXPECT_EQ(token_table[7].next, 0);
}

namespace {
struct math_test : wire_test {};
}  // namespace

TEST_F(math_test, math_stores_the_value_in_the_variable_list) {
    list_insert(global_variables.get(), "hp", "100");
    // The variable is filled in before evaluation, so the evaluator sees 100-10.
    cmd_math("hp {$hp-10}", nullptr);
    ASSERT_NE(list_find(global_variables.get(), "hp"), nullptr);
    EXPECT_EQ(list_find(global_variables.get(), "hp")->value, "90");
    EXPECT_EQ(list_find(global_variables.get(), "hp")->next, nullptr);  // replaced, not added

    copy_text(arg_slots[1], text_cap, "6");
    // Braces let the name contain a space, and %1 comes from slot 1, giving 6*-7 = -42.
    cmd_math("{my total} {%1*-7}", nullptr);
    EXPECT_EQ(list_find(global_variables.get(), "my total")->value, "-42");
    EXPECT_TRUE(shown_lines().empty());

    // A failed expression still stores its result: hp drops from 90 to 0 as the message is shown.
    cmd_math("hp {1/0}", nullptr);
    EXPECT_EQ(list_find(global_variables.get(), "hp")->value, "0");
    EXPECT_EQ(shown_lines(), std::vector<std::string>{division});

    // No name: the expression is still checked, but nothing is stored.
    reset_client();
    cmd_math("{} {2+}", nullptr);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{invalid("2+")});
    cmd_math("", nullptr);
    EXPECT_EQ(global_variables->next, nullptr);

    // The name is not substituted; a session's variables are its own.
    session_record* s = add_session("one");
    list_insert(s->variables.get(), "n", "2");
    // The session's n turns the expression into 2*2, while the result goes under the literal name
    // $n in the session's list and not in the common one.
    cmd_math("$n {$n*$n}", s);
    EXPECT_EQ(list_find(s->variables.get(), "$n")->value, "4");
    EXPECT_EQ(list_find(global_variables.get(), "$n"), nullptr);
}

TEST_F(math_test, if_runs_the_commands_only_when_true) {
    session_record* s = add_session("one");
    struct { const char* hp; std::string sent; } cases[] = {{"40", "flee\n\r"}, {"50", ""}, {"x", ""}};
    for (const auto& c : cases) {
        list_owner& vars = s->variables;
        // The previous case's hp is removed first, so the lookup can only find the value inserted
        // next. In the first round there is nothing to remove.
        if (list_entry* old = list_find(vars.get(), "hp")) list_delete(vars.get(), old);
        list_insert(vars.get(), "hp", c.hp);
        // 40 < 50 runs the command and 50 < 50 does not. With hp set to x the condition is no
        // valid expression, which counts as not true.
        cmd_if("{$hp < 50} {flee}", s);
        EXPECT_EQ(sent(), c.sent) << c.hp;
    }
    copy_text(arg_slots[1], text_cap, "orc");
    // Relies on hp still being x from the last case above. The body is filled in from slot 1 and
    // the variable, and split at the semicolon.
    cmd_if("{1} {kill %1;say $hp}", s);
    EXPECT_EQ(sent(), "kill orc\n\rsay x\n\r");
    cmd_if("{(1} {kill}", s);
    EXPECT_EQ(sent(), "");
    // Looks at the last line only, because the x case has already left a message on the screen.
    EXPECT_EQ(shown_lines().back(), unmatched);
}
