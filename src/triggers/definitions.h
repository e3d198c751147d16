#pragma once
// The define / show / delete scheme the six kinds of definition share: their listings,
// messages and switches, and the counts of definitions made. #action and #alias with their
// "un" commands live here; the other kinds' commands build on the same pieces.
#include "base/settings.h"
#include "lists/list.h"
struct session_record;

// How many definitions of each kind were made since the counts were last cleared; the
// command-file reader clears them and reports them.
extern int definitions_made[definition_kind_count];

// True while #message has the kind's confirmations on.
bool definition_messages_on(definition_kind kind);
// The kind's heading, then one "{key}={value}" line per entry of the session's list.
void show_definitions(definition_kind kind, session_record* session);
// The two arguments of a defining command into first and second (text_cap buffers);
// false, after the kind's listing, when the first is empty.
bool take_definition_args(definition_kind kind, const char* arg, char* first, char* second, session_record* session);
// The entries whose key matches the * pattern, or the kind's "not defined" message.
void show_matching_definitions(definition_kind kind, const char* pattern, session_record* session);
// False, with PCRE2's reason shown, when the pattern is a /.../ regular expression that
// does not compile: the definition is refused. True for every other pattern.
bool pattern_accepted(const char* pattern, session_record* session);
// Puts key=value in the session's list of the kind (replacing an equal key) and counts it.
void store_definition(definition_kind kind, const char* key, const char* value, session_record* session);
// For the kinds whose key and value are both free text (action, alias, variable): no
// argument lists the kind's entries, a key alone shows the entries it matches as a
// * pattern, key and value define an entry (replacing one with an equal key). Returns
// session, as a command handler does.
session_record* run_define_command(definition_kind kind, const char* arg, session_record* session);
// Deletes every entry of the kind whose key matches the argument as a * pattern; returns session.
session_record* run_delete_command(definition_kind kind, const char* arg, session_record* session);

session_record* cmd_action(const char* arg, session_record* session);
session_record* cmd_alias(const char* arg, session_record* session);
session_record* cmd_unaction(const char* arg, session_record* session);
session_record* cmd_unalias(const char* arg, session_record* session);

// One "{key}={value}" line per entry, shown with no session.
void list_show(const listhead* head);
void list_show_node(const list_entry* entry);
// All counts back to 0.
void reset_definitions_made();
