#pragma once
// #action, #alias and their "un" commands, and the define/show/delete scheme they share
// with #variable and #unvariable.
#include "lists/list.h"
struct session_record;

// The kinds of definition whose commands run through the shared scheme below.
enum class definition_kind { action, alias, variable };

session_record* cmd_action(const char* arg, session_record* session);
session_record* cmd_alias(const char* arg, session_record* session);
session_record* cmd_unaction(const char* arg, session_record* session);
session_record* cmd_unalias(const char* arg, session_record* session);

// No argument lists the kind's entries, a key alone shows the entries it matches as a
// * pattern, key and value define an entry (replacing one with an equal key).
void run_define_command(definition_kind kind, const char* arg, session_record* session);
// Deletes every entry of the kind whose key matches the argument as a * pattern.
void run_delete_command(definition_kind kind, const char* arg, session_record* session);
// One "{key}={value}" line per entry, shown with no session.
void list_show(const listhead* head);
void list_show_node(const list_entry* entry);
