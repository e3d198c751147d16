#pragma once
// Integer expressions for #if and #math: every operator has its own precedence level.
#include <cstdint>
#include <string>

struct token_entry {
    std::int32_t next;
    std::int32_t kind;
    std::int32_t value;
};
// 99 tokens and the end entry.
constexpr int token_table_size = 100;
extern token_entry token_table[token_table_size];

// An expression's value, or why it has none.
struct expression_result {
    std::int32_t value = 0;
    std::string error;  // the message to show (the value is then 0); empty when valid
};
expression_result evaluate_expression(const char* text);
// Fills token_table; false on a character that starts no token or a table too full.
bool tokenize_expression(const char* text);
// Reduces the stretch between opening (or the head when -1) and closing; false on failure.
bool reduce_tokens(int opening, int closing);
