#pragma once
// Filling in %N, $N and $name references at the brace depth they belong to.
// Destinations are text_cap buffers; results that would not fit are cut. What a reference
// reads (a slot, a variable) is noted in inputs_read (base/inputs.h).
struct session_record;

// %N and $N from the argument slots.
void substitute_args(const char* src, char* dst);
// As substitute_args, with the ten slot texts given (not noted as read: they are the caller's).
void substitute_args(const char* src, char* dst, const char* const slots[10]);
// $name from the session's variables (or the globals).
void substitute_variables(const char* src, char* dst, session_record* session);
// substitute_args, then substitute_variables.
void substitute_args_and_variables(const char* src, char* dst, session_record* session);
