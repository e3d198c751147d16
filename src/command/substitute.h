#pragma once
// Filling in %N, $N and $name references at the brace depth they belong to.
// Destinations are text_cap buffers; results that would not fit are cut.
struct session_record;

void substitute_args(const char* src, char* dst);
void substitute_variables(const char* src, char* dst, session_record* session);
void substitute_args_and_variables(const char* src, char* dst, session_record* session);
