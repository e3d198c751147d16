#pragma once
// The six kinds of definition as stored: their switches, the counts of definitions made and
// finding an entry by a pattern; commands/definitions holds their commands.
#include "base/settings.h"
#include "lists/list.h"
struct session_record;

// How many definitions of each kind were made since the counts were last cleared; the
// command-file reader clears them and reports them.
extern int definitions_made[definition_kind_count];

// True while #message has the kind's confirmations on.
bool definition_messages_on(definition_kind kind);
// Puts key=value in the session's list of the kind (replacing an equal key) and counts it.
void store_definition(definition_kind kind, const char* key, const char* value, session_record* session);
// The first entry after start whose key the pattern names: a /.../ pattern names its entry
// exactly (its * is the expression's own), any other is a * pattern.
const list_entry* find_definition(const list_entry* start, const char* pattern);
// All counts back to 0.
void reset_definitions_made();
