#include "triggers/substitutes.h"
// Substitutes and gags (the replacement "." stores an empty value) and antisubstitutes,
// which keep a line away from every substitute. The pipeline decides when they run.

#include <cstring>

#include "command/scan.h"
#include "command/slots.h"
#include "command/substitute.h"
#include "console/screen.h"
#include "base/settings.h"
#include "base/text.h"
#include "lists/list.h"
#include "net/session.h"
#include "triggers/definitions.h"
#include "triggers/messages.h"
#include "triggers/prefilter.h"

session_record* cmd_substitute(const char* arg, session_record* session) {
    char pattern[text_cap];
    char replacement[text_cap];
    if (!take_definition_args(kind_substitute, arg, pattern, replacement, session)) return session;
    if (!*replacement) {
        show_matching_definitions(kind_substitute, pattern, session);
        return session;
    }
    if (!pattern_accepted(pattern, session)) return session;
    char message[text_cap];
    if (std::strcmp(replacement, ".") == 0) {
        format_text(message, sizeof message, "#Ok. {%s} is now gagged.", pattern);
        replacement[0] = '\0';
    } else {
        format_text(message, sizeof message, "#Ok. {%s} now replaces {%s}.", replacement, pattern);
    }
    store_definition(kind_substitute, pattern, replacement, session);
    if (definition_messages_on(kind_substitute)) show_line(message, session);
    return session;
}

session_record* cmd_unsubstitute(const char* arg, session_record* session) {
    run_delete_command(kind_substitute, arg, session);
    return session;
}

session_record* cmd_antisubstitute(const char* arg, session_record* session) {
    char pattern[text_cap];
    take_braced_arg(arg, pattern, 1);
    if (!*pattern) {
        show_definitions(kind_antisub, session);
        return session;
    }
    if (!pattern_accepted(pattern, session)) return session;
    store_definition(kind_antisub, pattern, pattern, session);
    if (definition_messages_on(kind_antisub)) {
        char message[text_cap];
        format_text(message, sizeof message, "Ok. Any line with {%s} will not be subbed.", pattern);
        show_line(message, session);
    }
    return session;
}

session_record* cmd_unantisubstitute(const char* arg, session_record* session) {
    run_delete_command(kind_antisub, arg, session);
    return session;
}

int is_antisubstituted(const char* line, session_record* session) {
    const listhead* list = session_definitions(kind_antisub, session);
    if (!list || !list->next) return 0;   // the usual case: no antisubstitute at all
    return prefilter_first_match(list, line, session) ? 1 : 0;
}

bool apply_substitutes(char* line, style_runs& runs, session_record* session) {
    const listhead* list = session_definitions(kind_substitute, session);
    std::size_t position = 0;
    // A replaced line keeps the style its text started in.
    text_style first{};
    bool replaced_any = false;
    while (const list_entry* entry = prefilter_next_match(list, line, session, &position)) {
        if (!replaced_any) first = style_at(runs, 0);
        // The captures of this match are in arg_slots (not in the line), so the whole line
        // can become the replacement in place.
        substitute_args_and_variables(entry->value.c_str(), line, session);
        replaced_any = true;
    }
    if (replaced_any) {
        runs.clear();
        style_push(runs, 0, first);
    }
    return replaced_any;
}

void apply_substitutes(char* line, session_record* session) {
    style_runs runs;
    apply_substitutes(line, runs, session);
}
