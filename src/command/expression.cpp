/*
 * Turns the text of an expression into one number or an error message. evaluate_expression has
 * tokenize_expression fill token_table as a list linked by next, then repeatedly picks an
 * innermost pair of brackets, or the whole list when there is none, and lets reduce_tokens fold
 * that stretch into a single number entry. The table and state are shared globals, so a new
 * evaluation overwrites the one before, and tokenizing must have succeeded before anything is
 * reduced.
 */
#include "command/expression.h"
// The integer evaluator behind #if and #math: a tokenizer into the global token table and
// a reducer that folds the innermost group first and, inside a group, always the operator
// of the lowest kind first. Arithmetic is 32-bit with wrap-around, done unsigned. It shows
// nothing: a failure comes back with its message.

#include <cstring>

#include "base/text.h"

token_entry token_table[token_table_size];

namespace {

// The numbers are the precedence: 10-2+3 folds the sum first and gives 10-5 = 5, and 8/2*3 gives
// 8/6 = 1. Brackets must stay below the operators and kind_number above them, because a number as
// the lowest kind tells the reducer that no operator is left.
enum token_kind : std::int32_t {
    kind_open = 0,
    kind_close = 1,
    kind_not = 2,
    kind_product = 3,
    kind_quotient = 4,
    kind_sum = 5,
    kind_difference = 6,
    kind_greater = 7,
    kind_greater_equal = 8,
    kind_less = 9,
    kind_less_equal = 10,
    kind_equal = 11,
    kind_not_equal = 12,
    kind_and = 13,
    kind_or = 14,
    kind_number = 15,
};

constexpr int tokens_max = token_table_size - 1;  // the last entry is the end entry
constexpr const char* invalid_char_message = "#Error. Invalid expression in #if or #math";
constexpr const char* division_message = "#Error. Division by zero in #if or #math";

// Where the tokenizer put the end entry, and why a reduction failed when it knows.
struct evaluator_state {
    int end_index = 0;
    const char* error = nullptr;
};
evaluator_state state;

}  // namespace

// Each entry links to the index behind it before that one is filled; the next token or the end
// entry fills it. Index 99 is kept for the end entry, so a hundredth token is refused.
static bool add_token(int& n, std::int32_t kind, std::int32_t value) {
    if (n >= tokens_max) return false;
    token_table[n] = token_entry{n + 1, kind, value};
    ++n;
    return true;
}

// Reads the run of digits at text as a decimal number modulo 2^32.
static std::uint32_t read_digits(const char*& text) {
    std::uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<std::uint32_t>(*text++ - '0');
    return value;
}

bool tokenize_expression(const char* text) {
    int n = 0;
    const char* p = text;
    while (*p) {
        char c = *p;
        std::int32_t kind = -1;
        std::int32_t value = 0;
        if (c == ' ') {
            ++p;
            continue;
        }
        switch (c) {
        case '(': kind = kind_open; ++p; break;
        case ')': kind = kind_close; ++p; break;
        case '*': kind = kind_product; ++p; break;
        case '/': kind = kind_quotient; ++p; break;
        case '+': kind = kind_sum; ++p; break;
        case '!':
            kind = p[1] == '=' ? kind_not_equal : kind_not;
            p += kind == kind_not_equal ? 2 : 1;
            break;
        case '>':
            kind = p[1] == '=' ? kind_greater_equal : kind_greater;
            p += kind == kind_greater_equal ? 2 : 1;
            break;
        case '<':
            kind = p[1] == '=' ? kind_less_equal : kind_less;
            p += kind == kind_less_equal ? 2 : 1;
            break;
        case '=':
        case '&':
        case '|':
            kind = c == '=' ? kind_equal : c == '&' ? kind_and : kind_or;
            // The doubled sign is optional: = and == give the same token, as do & and &&, | and
            // ||.
            p += p[1] == c ? 2 : 1;
            break;
        case 'T': kind = kind_number; value = 1; ++p; break;
        case 'F': kind = kind_number; value = 0; ++p; break;
        case '-':
            // A minus right behind a number token subtracts, otherwise it is the sign of the
            // digits that follow: 5--3 becomes 5, difference, -3 and gives 8.
            if (n > 0 && token_table[n - 1].kind == kind_number) {
                kind = kind_difference;
                ++p;
            } else if (p[1] >= '0' && p[1] <= '9') {
                ++p;
                kind = kind_number;
                value = static_cast<std::int32_t>(0u - read_digits(p));
            }
            // a sign with no digit behind it is refused below
            break;
        default:
            if (c >= '0' && c <= '9') {
                kind = kind_number;
                value = static_cast<std::int32_t>(read_digits(p));
            }
            break;
        }
        if (kind < 0 || !add_token(n, kind, value)) return false;
    }
    // The last fold copies this next of 0 into entry 0, which marks the list as done. The kind of
    // -1 is below every operator, so a walk must stop at end_index before it compares kinds.
    token_table[n] = token_entry{0, -1, 0};
    state.end_index = n;
    return true;
}

static bool is_number(int index) {
    return index != state.end_index && token_table[index].kind == kind_number;
}

// left operator right for the two-operand kinds; false (the error noted) on a zero divisor.
static bool apply_operator(std::int32_t kind, std::int32_t left, std::int32_t right, std::int32_t& result) {
    std::uint32_t l = static_cast<std::uint32_t>(left), r = static_cast<std::uint32_t>(right);
    switch (kind) {
    case kind_product: result = static_cast<std::int32_t>(l * r); return true;
    case kind_sum: result = static_cast<std::int32_t>(l + r); return true;
    case kind_difference: result = static_cast<std::int32_t>(l - r); return true;
    case kind_quotient:
        if (right == 0) {
            state.error = division_message;
            return false;
        }
        // The one quotient that does not fit wraps around like every other result.
        result = (right == -1) ? static_cast<std::int32_t>(0u - l) : left / right;
        return true;
    case kind_greater: result = left > right; return true;
    case kind_greater_equal: result = left >= right; return true;
    case kind_less: result = left < right; return true;
    case kind_less_equal: result = left <= right; return true;
    case kind_equal: result = left == right; return true;
    case kind_not_equal: result = left != right; return true;
    // Both sides are already reduced here, so nothing is cut short: 0&(1/0) fails on the division.
    case kind_and: result = left != 0 && right != 0; return true;
    case kind_or: result = left != 0 || right != 0; return true;
    default: return false;
    }
}

// In 2*(3+4) the first call turns the entry of 3 into 7, then makes the opening bracket's entry
// the number 7, linked past the closing one; the second call folds 2*7 into entry 0 as 14.
bool reduce_tokens(int opening, int closing) {
    int first = opening < 0 ? 0 : token_table[opening].next;
    for (;;) {
        if (first == closing) return false;  // an empty stretch
        int lowest = -1, before_lowest = -1;
        for (int i = first, before = -1; i != closing && i != state.end_index; before = i, i = token_table[i].next) {
            // The strict comparison keeps the leftmost of equal operators: 10-3-2 is 7-2 = 5.
            if (lowest < 0 || token_table[i].kind < token_table[lowest].kind) {
                lowest = i;
                before_lowest = before;
            }
        }
        if (lowest < 0) return false;
        token_entry& op = token_table[lowest];
        if (op.kind == kind_number) {
            std::int32_t value = token_table[first].value;
            int target = opening < 0 ? 0 : opening;
            token_table[target].kind = kind_number;
            token_table[target].value = value;
            token_table[target].next = token_table[closing].next;
            return true;
        }
        int after = op.next;
        if (op.kind == kind_not) {
            if (!is_number(after) || after == closing) return false;
            op.kind = kind_number;
            op.value = token_table[after].value == 0 ? 1 : 0;
            op.next = token_table[after].next;
            continue;
        }
        if (op.kind == kind_open || op.kind == kind_close) return false;
        if (before_lowest < 0 || !is_number(before_lowest) || after == closing || !is_number(after)) return false;
        token_entry& left = token_table[before_lowest];
        std::int32_t result = 0;
        if (!apply_operator(op.kind, left.value, token_table[after].value, result)) return false;
        // The left entry takes the result and links past the operator and its right operand, so
        // entry 0 stays the head of the list and each pass shortens it.
        left.value = result;
        left.next = token_table[after].next;
    }
}

static expression_result invalid_expression(const char* text) {
    char message[text_cap];
    format_text(message, sizeof message, "#Invalid expression to evaluate in {%s}", text);
    return expression_result{0, message};
}

expression_result evaluate_expression(const char* text) {
    if (!tokenize_expression(text)) return expression_result{0, invalid_char_message};
    // Left standing, the message of an earlier division by zero would be shown for a different
    // failure in this expression.
    state.error = nullptr;
    // Nothing to evaluate: the same answer as an empty group.
    if (state.end_index == 0) return invalid_expression(text);
    for (;;) {
        // Entry 0 gets a next of 0 only when the whole list has been folded into it; even a lone 5
        // takes one reduction to get there.
        if (token_table[0].next == 0) return expression_result{token_table[0].value, {}};
        int opening = -1, closing = -1;
        // opening is overwritten on the way to the first closing bracket, so it ends as the
        // nearest one before it and the pair holds no other brackets.
        for (int i = 0; i != state.end_index; i = token_table[i].next) {
            if (token_table[i].kind == kind_open) opening = i;
            if (token_table[i].kind == kind_close) {
                closing = i;
                break;
            }
        }
        if ((closing >= 0 && opening < 0) || (opening >= 0 && closing < 0))
            return expression_result{0, "#Unmatched parentheses error."};
        if (!reduce_tokens(opening, closing >= 0 ? closing : state.end_index))
            return state.error != nullptr ? expression_result{0, state.error} : invalid_expression(text);
    }
}
