#pragma once
// The commands of the six kinds of definition and their listings.
#include "lists/list.h"
struct session_record;

session_record* cmd_action(const char* arg, session_record* session);
session_record* cmd_alias(const char* arg, session_record* session);
session_record* cmd_unaction(const char* arg, session_record* session);
session_record* cmd_unalias(const char* arg, session_record* session);
session_record* cmd_variable(const char* arg, session_record* session);
session_record* cmd_unvariable(const char* arg, session_record* session);
// #substitute {pattern} {text}; the text "." makes a gag.
session_record* cmd_substitute(const char* arg, session_record* session);
session_record* cmd_unsubstitute(const char* arg, session_record* session);
session_record* cmd_antisubstitute(const char* arg, session_record* session);
session_record* cmd_unantisubstitute(const char* arg, session_record* session);
session_record* cmd_highlight(const char* arg, session_record* session);
session_record* cmd_unhighlight(const char* arg, session_record* session);
// #gag {pattern}: #substitute {pattern} . in one word.
session_record* cmd_gag(const char* arg, session_record* session);

// One "{key}={value}" line per entry, shown with no session.
void list_show(const listhead* head);
void list_show_node(const list_entry* entry);
