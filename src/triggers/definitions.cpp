#include "triggers/definitions.h"
// The define / show / delete scheme for actions, aliases and variables: which list a
// command works on, the messages of each kind, their switches and their counters.
// Firing actions on server lines is the matcher's business, not this file's.

#include "command/scan.h"
#include "console/screen.h"
#include "core/settings.h"
#include "core/text.h"
#include "lists/list.h"
#include "net/session.h"
#include "triggers/counters.h"
#include "triggers/messages.h"

void list_show_node(const list_entry* entry) {
    char line[text_cap];
    format_text(line, sizeof line, "{%s}={%s}", entry->key.c_str(), entry->value.c_str());
    show_line(line, nullptr);
}

void list_show(const listhead* head) {
    for (const list_entry* entry = head->next.get(); entry; entry = entry->next.get()) list_show_node(entry);
}

static listhead* target_list(definition_kind kind, session_record* session) {
    switch (kind) {
    case definition_kind::action: return session ? session->actions.get() : global_actions.get();
    case definition_kind::alias: return session ? session->aliases.get() : global_aliases.get();
    case definition_kind::variable: return session ? session->variables.get() : global_variables.get();
    }
    return nullptr;
}

static bool messages_on(definition_kind kind) {
    switch (kind) {
    case definition_kind::action: return settings.message_switches[msg_actions] != 0;
    case definition_kind::alias: return settings.message_switches[msg_aliases] != 0;
    case definition_kind::variable: return settings.message_switches[msg_variables] != 0;
    }
    return false;
}

static const char* heading(definition_kind kind) {
    switch (kind) {
    case definition_kind::action: return "#THESE ACTIONS HAS BEEN DEFINED:";
    case definition_kind::alias: return "#THESE ALIASES HAVE BEEN DEFINED:";
    case definition_kind::variable: return "#THESE VARIABLES HAVE BEEN SET:";
    }
    return "";
}

static const char* not_defined(definition_kind kind) {
    switch (kind) {
    case definition_kind::action: return "#THAT ACTION IS NOT DEFINED.";
    case definition_kind::alias: return "#THAT ALIAS IS NOT DEFINED.";
    case definition_kind::variable: return "#THAT VARIABLE IS NOT DEFINED.";
    }
    return "";
}

// A confirmation too long for its buffer loses its end; the buffer is never overrun.
static void format_defined(definition_kind kind, char* line, const char* key, const char* value) {
    switch (kind) {
    case definition_kind::action: format_text(line, text_cap, "#Ok. {%s} now triggers {%s}", key, value); return;
    case definition_kind::alias: format_text(line, text_cap, "#Ok. {%s} aliases {%s}.", key, value); return;
    case definition_kind::variable: format_text(line, text_cap, "#Ok. $%s is now set to {%s}.", key, value); return;
    }
}

static void format_deleted(definition_kind kind, char* line, const char* key) {
    switch (kind) {
    case definition_kind::action: format_text(line, text_cap, "#Ok. {%s} is no longer a trigger.", key); return;
    case definition_kind::alias: format_text(line, text_cap, "#Ok. {%s} is no longer an alias.", key); return;
    case definition_kind::variable: format_text(line, text_cap, "#Ok. $%s is no longer a variable.", key); return;
    }
}

static void count_definition(definition_kind kind) {
    switch (kind) {
    case definition_kind::action: ++counters.action_count; return;
    case definition_kind::alias: ++counters.alias_count; return;
    case definition_kind::variable: ++counters.variable_count; return;
    }
}

void run_define_command(definition_kind kind, const char* arg, session_record* session) {
    listhead* list = target_list(kind, session);
    if (!list) return;
    char text[text_cap], key[text_cap], value[text_cap];
    copy_text(text, sizeof text, arg);  // the scanners rely on a source no longer than a buffer
    const char* rest = take_braced_arg(text, key, 0);
    take_braced_arg(rest, value, 1);

    if (!*key) {
        show_line(heading(kind), session);
        list_show(list);
        redraw_status_line();
        return;
    }
    if (!*value) {
        const list_entry* found = list_find_wild(list, key);
        if (!found) {
            if (!messages_on(kind)) return;
            // Only the action form reaches the session's actions with this message.
            if (kind == definition_kind::action) show_message("#That action is not defined.", session);
            else show_line(not_defined(kind), session);
            return;
        }
        for (; found; found = list_find_wild(found, key)) list_show_node(found);
        redraw_status_line();
        return;
    }
    if (list_entry* old = list_find(list, key)) list_delete(list, old);
    list_insert(list, key, value);
    count_definition(kind);
    if (messages_on(kind)) {
        char line[text_cap];
        format_defined(kind, line, key, value);
        show_line(line, session);
    }
}

void run_delete_command(definition_kind kind, const char* arg, session_record* session) {
    listhead* list = target_list(kind, session);
    if (!list) return;
    char text[text_cap], pattern[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, pattern, 1);

    int deleted = list_delete_matching(list, pattern, [&](const list_entry& entry) {
        if (!messages_on(kind)) return;
        char line[text_cap];
        format_deleted(kind, line, entry.key.c_str());
        show_line(line, session);
    });
    if (deleted == 0 && messages_on(kind)) show_line(not_defined(kind), session);
}

session_record* cmd_action(const char* arg, session_record* session) {
    run_define_command(definition_kind::action, arg, session);
    return session;
}

session_record* cmd_alias(const char* arg, session_record* session) {
    run_define_command(definition_kind::alias, arg, session);
    return session;
}

session_record* cmd_unaction(const char* arg, session_record* session) {
    run_delete_command(definition_kind::action, arg, session);
    return session;
}

session_record* cmd_unalias(const char* arg, session_record* session) {
    run_delete_command(definition_kind::alias, arg, session);
    return session;
}
