#include "command/expression.h"

// Placeholder definitions: replaced by the real module.

token_entry token_table[token_table_size];
std::int32_t evaluate_expression(const char* /*text*/) { return 0; }
bool tokenize_expression(const char* /*text*/) { return 0; }
bool reduce_tokens(int /*opening*/, int /*closing*/) { return 0; }
session_record* cmd_if(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_math(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
