#include "command/substitute.h"

// Placeholder definitions: replaced by the real module.

void substitute_args(const char* /*src*/, char* /*dst*/) {}
void substitute_variables(const char* /*src*/, char* /*dst*/, session_record* /*session*/) {}
void substitute_args_and_variables(const char* /*src*/, char* /*dst*/, session_record* /*session*/) {}
