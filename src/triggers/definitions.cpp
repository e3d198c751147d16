#include "triggers/definitions.h"
// The six kinds of definition as stored: their switches and counts, and finding an entry by
// a pattern. The commands that define, show and delete them are commands/definitions.

#include "session/session.h"
#include "triggers/regex.h"

int definitions_made[definition_kind_count] = {};

bool definition_messages_on(definition_kind kind) { return settings.message_switches[kind] != 0; }

const list_entry* find_definition(const list_entry* start, const char* pattern) {
    if (!is_regex_pattern(pattern)) return list_find_wild(start, pattern);
    for (const list_entry* e = start->next.get(); e; e = e->next.get())
        if (e->key == pattern) return e;
    return nullptr;
}

void store_definition(definition_kind kind, const char* key, const char* value, session_record* session) {
    listhead* list = session_definitions(kind, session);
    if (!list) return;
    if (list_entry* old = list_find(list, key)) list_delete(list, old);
    list_insert(list, key, value);
    ++definitions_made[kind];
}

void reset_definitions_made() {
    for (int& made : definitions_made) made = 0;
}
