#pragma once
// Integer expressions for #if and #math: every operator has its own precedence level.
#include <cstdint>
struct session_record;

struct token_entry {
    std::int32_t next;
    std::int32_t kind;
    std::int32_t value;
};
// 99 tokens and the end entry.
constexpr int token_table_size = 100;
extern token_entry token_table[token_table_size];

// The value of the expression; on error one message and 0.
std::int32_t evaluate_expression(const char* text);
// Fills token_table; false (after its message) on failure.
bool tokenize_expression(const char* text);
// Reduces the stretch between opening (or the head when -1) and closing; false on failure.
bool reduce_tokens(int opening, int closing);

session_record* cmd_if(const char* arg, session_record* session);
session_record* cmd_math(const char* arg, session_record* session);
