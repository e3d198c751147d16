#pragma once
// Filling in %N, $N, $name and ${path} references at the brace depth they belong to.
// Destinations are text_cap buffers; results that would not fit are cut. What a reference
// reads (a slot, a variable) is noted in inputs_read (base/inputs.h).
struct session_record;

// What the text made will be: commands for the parser, or text to show, match or evaluate.
// Into commands a game-data value goes escaped, so the parser reads all of it as text.
enum class substitute_use { text, commands };

// %N and $N from the argument slots.
void substitute_args(const char* src, char* dst);
// As substitute_args, with the ten slot texts given (not noted as read: they are the caller's).
void substitute_args(const char* src, char* dst, const char* const slots[10]);
// $name from the session's variables (or the globals), ${path} from its game data
// ("${gmcp.Char.Vitals.hp}"; a path that names nothing gives an empty text).
void substitute_variables(const char* src, char* dst, session_record* session,
                          substitute_use use = substitute_use::text);
// substitute_args, then substitute_variables.
void substitute_args_and_variables(const char* src, char* dst, session_record* session,
                                   substitute_use use = substitute_use::text);
