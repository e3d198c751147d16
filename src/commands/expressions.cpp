// #if and #math: both arguments substituted, the expression evaluated by command/expression,
// its error shown.
#include "commands/expressions.h"

#include "base/text.h"
#include "command/arguments.h"
#include "command/expression.h"
#include "command/parser.h"
#include "command/scan.h"
#include "expand/substitute.h"
#include "lists/list.h"
#include "session/output.h"
#include "session/session.h"

// The expression's value; an error is shown and gives 0.
static std::int32_t evaluated(const char* text) {
    expression_result result = evaluate_expression(text);
    if (!result.error.empty()) show_line(result.error.c_str(), nullptr);
    return result.value;
}

// Scans the two arguments and runs both substitutions over the second one.
static void substituted_args(const char* arg, char* first, char* second, session_record* session, bool substitute_first) {
    char text[text_cap], middle[text_cap];
    copy_text(text, sizeof text, arg);
    take_two_args(text, first, second);
    substitute_args(second, middle);
    substitute_variables(middle, second, session);
    if (substitute_first) {
        substitute_args(first, middle);
        substitute_variables(middle, first, session);
    }
}

session_record* cmd_if(const char* arg, session_record* session) {
    char condition[text_cap], commands[text_cap];
    substituted_args(arg, condition, commands, session, true);
    if (evaluated(condition) != 0) run_input_line(commands, session);
    return session;
}

session_record* cmd_math(const char* arg, session_record* session) {
    listhead* variables = session_definitions(kind_variable, session);
    char name[text_cap], expression[text_cap];
    substituted_args(arg, name, expression, session, false);
    char number[16];
    format_text(number, sizeof number, "%d", static_cast<int>(evaluated(expression)));
    // A variable with an empty name would stand in for every lone $ in later lines.
    if (!variables || !*name) return session;
    if (list_entry* old = list_find(variables, name)) list_delete(variables, old);
    list_insert(variables, name, number);
    return session;
}
