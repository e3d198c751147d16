#pragma once
// Firing the first matching action of a session for a line.
#include <cstddef>

struct list_entry;
struct session_record;

// Where a line came from: captures of server text are inserted into commands as text only.
enum class line_source { client, server };

// How deeply actions may fire actions from their own commands before the chain is stopped.
constexpr int action_nesting_max = 16;

// Actions run so far (a step that leaves it unchanged ran none).
std::size_t actions_fired();
// True when the line is a password prompt: it turns the echo of typed text off.
bool is_password_prompt(const char* line);
// Runs the first action (in key order) whose pattern matches; the password-prompt check.
void trigger_actions(const char* line, session_record* session, line_source source = line_source::client);

// trigger_actions in its two halves, for a caller that keeps which action a line set off:
// False when a chain of actions runs too deep for one more (the first refusal shows a message).
bool actions_allowed();
// With actions allowed: the password-prompt check, then the first action in key order whose
// pattern matches the line, its captures in arg_slots; null when none matches.
const list_entry* match_action(const char* line, session_record* session);
// Runs the action's commands with the captures in arg_slots.
void fire_action(const list_entry* action, session_record* session, line_source source);
// Expands commands for text from a server: the user's own text keeps its meaning, %0 to %9
// (from arg_slots) go in as text only. commands (text_cap) gets the line for the parser,
// shown (unless null) the same with the slot texts as they are.
void expand_server_commands(const char* value, session_record* session, char* commands, char* shown);
// Clears the nesting depth, the last captures and the compiled lists.
void reset_actions();
