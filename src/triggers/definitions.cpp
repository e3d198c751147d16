#include "triggers/definitions.h"
// The define / show / delete scheme of the six kinds: which list a command works on, the
// texts of each kind, their switches and their counts. Firing actions, substituting and
// highlighting lines are the other trigger modules' business, not this file's.

#include "command/scan.h"
#include "console/screen.h"
#include "base/text.h"
#include "net/session.h"
#include "triggers/messages.h"
#include "triggers/regex.h"

int definitions_made[definition_kind_count] = {};

namespace {
struct kind_texts {
    const char* heading;      // above a listing
    bool heading_to_actions;  // the heading is offered to the session's actions as well
    const char* not_defined;
};
}  // namespace

// In definition_kind order.
static const kind_texts texts_of[definition_kind_count] = {
    {"#THESE ALIASES HAVE BEEN DEFINED:", false, "#THAT ALIAS IS NOT DEFINED."},
    {"#THESE ACTIONS HAS BEEN DEFINED:", false, "#THAT ACTION IS NOT DEFINED."},
    {"#THESE SUBSTITUTES HAVE BEEN DEFINED:", false, "#THAT SUBSTITUTE IS NOT DEFINED."},
    {"#THESE ANTISUBSTITUTES HAS BEEN DEFINED:", true, "#THAT ANTISUBSTITUTE IS NOT DEFINED."},
    {"#THESE HIGHLIGHTS HAVE BEEN DEFINED:", true, "#THAT HIGHLIGHT IS NOT DEFINED."},
    {"#THESE VARIABLES HAVE BEEN SET:", false, "#THAT VARIABLE IS NOT DEFINED."},
};

void list_show_node(const list_entry* entry) {
    char line[text_cap];
    format_text(line, sizeof line, "{%s}={%s}", entry->key.c_str(), entry->value.c_str());
    show_line(line, nullptr);
}

void list_show(const listhead* head) {
    for (const list_entry* entry = head->next.get(); entry; entry = entry->next.get()) list_show_node(entry);
}

bool definition_messages_on(definition_kind kind) { return settings.message_switches[kind] != 0; }

void show_definitions(definition_kind kind, session_record* session) {
    const listhead* list = session_definitions(kind, session);
    if (!list) return;
    if (texts_of[kind].heading_to_actions) show_message(texts_of[kind].heading, session);
    else show_line(texts_of[kind].heading, session);
    list_show(list);
    redraw_status_line();
}

bool take_definition_args(definition_kind kind, const char* arg, char* first, char* second, session_record* session) {
    take_two_args(arg, first, second);
    if (*first) return true;
    show_definitions(kind, session);
    return false;
}

// The first entry after start whose key matches the pattern: a /.../ pattern names its
// entry exactly (its * is the expression's own), any other is a * pattern.
static const list_entry* find_named(const list_entry* start, const char* pattern) {
    if (!is_regex_pattern(pattern)) return list_find_wild(start, pattern);
    for (const list_entry* e = start->next.get(); e; e = e->next.get())
        if (e->key == pattern) return e;
    return nullptr;
}

void show_matching_definitions(definition_kind kind, const char* pattern, session_record* session) {
    const listhead* list = session_definitions(kind, session);
    if (!list) return;
    const list_entry* found = find_named(list, pattern);
    if (!found) {
        if (!definition_messages_on(kind)) return;
        // Only the action form reaches the session's actions with this message.
        if (kind == kind_action) show_message("#That action is not defined.", session);
        else show_line(texts_of[kind].not_defined, session);
        return;
    }
    for (; found; found = find_named(found, pattern)) list_show_node(found);
    redraw_status_line();
}

bool pattern_accepted(const char* pattern, session_record* session) {
    if (!is_regex_pattern(pattern)) return true;
    char error[text_cap];
    (void)regex_for(pattern, error);   // kept compiled for the lists that will hold it
    if (error[0] == '\0') return true;
    show_line(error, session);
    return false;
}

void store_definition(definition_kind kind, const char* key, const char* value, session_record* session) {
    listhead* list = session_definitions(kind, session);
    if (!list) return;
    if (list_entry* old = list_find(list, key)) list_delete(list, old);
    list_insert(list, key, value);
    ++definitions_made[kind];
}

// A confirmation too long for its buffer loses its end; the buffer is never overrun.
static void format_defined(definition_kind kind, char* line, const char* key, const char* value) {
    switch (kind) {
    case kind_action: format_text(line, text_cap, "#Ok. {%s} now triggers {%s}", key, value); return;
    case kind_alias: format_text(line, text_cap, "#Ok. {%s} aliases {%s}.", key, value); return;
    case kind_variable: format_text(line, text_cap, "#Ok. $%s is now set to {%s}.", key, value); return;
    default: line[0] = '\0'; return;  // the other kinds confirm in their own commands
    }
}

static void format_deleted(definition_kind kind, char* line, const list_entry& entry) {
    const char* key = entry.key.c_str();
    switch (kind) {
    case kind_alias: format_text(line, text_cap, "#Ok. {%s} is no longer an alias.", key); return;
    case kind_action: format_text(line, text_cap, "#Ok. {%s} is no longer a trigger.", key); return;
    case kind_substitute:
        if (entry.value.empty()) format_text(line, text_cap, "#Ok. {%s} is no longer gagged.", key);
        else format_text(line, text_cap, "#Ok. {%s} is no longer substituted.", key);
        return;
    case kind_antisub: format_text(line, text_cap, "#Ok. Lines with {%s} will now be subbed.", key); return;
    case kind_highlight: format_text(line, text_cap, "Ok. {%s} is no longer %s.", key, entry.value.c_str()); return;
    case kind_variable: format_text(line, text_cap, "#Ok. $%s is no longer a variable.", key); return;
    }
}

session_record* run_define_command(definition_kind kind, const char* arg, session_record* session) {
    if (!session_definitions(kind, session)) return session;
    char text[text_cap], key[text_cap], value[text_cap];
    copy_text(text, sizeof text, arg);  // the scanners rely on a source no longer than a buffer
    if (!take_definition_args(kind, text, key, value, session)) return session;
    if (!*value) {
        show_matching_definitions(kind, key, session);
        return session;
    }
    if (kind == kind_action && !pattern_accepted(key, session)) return session;
    store_definition(kind, key, value, session);
    if (definition_messages_on(kind)) {
        char line[text_cap];
        format_defined(kind, line, key, value);
        show_line(line, session);
    }
    return session;
}

session_record* run_delete_command(definition_kind kind, const char* arg, session_record* session) {
    listhead* list = session_definitions(kind, session);
    if (!list) return session;
    char text[text_cap], pattern[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, pattern, 1);

    auto announce = [&](const list_entry& entry) {
        if (!definition_messages_on(kind)) return;
        char line[text_cap];
        format_deleted(kind, line, entry);
        show_line(line, session);
    };
    int deleted = 0;
    if (is_regex_pattern(pattern)) {   // the expression as typed names its entries
        while (list_entry* entry = list_find(list, pattern)) {
            announce(*entry);
            list_delete(list, entry);
            ++deleted;
        }
    } else {
        deleted = list_delete_matching(list, pattern, announce);
    }
    if (deleted == 0 && definition_messages_on(kind)) show_line(texts_of[kind].not_defined, session);
    return session;
}

session_record* cmd_action(const char* arg, session_record* session) { return run_define_command(kind_action, arg, session); }
session_record* cmd_alias(const char* arg, session_record* session) { return run_define_command(kind_alias, arg, session); }
session_record* cmd_unaction(const char* arg, session_record* session) { return run_delete_command(kind_action, arg, session); }
session_record* cmd_unalias(const char* arg, session_record* session) { return run_delete_command(kind_alias, arg, session); }

void reset_definitions_made() {
    for (int& made : definitions_made) made = 0;
}
