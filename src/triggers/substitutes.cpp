#include "triggers/substitutes.h"
// Substitutes and gags (the replacement "." stores an empty value) and antisubstitutes,
// which keep a line away from every substitute. The pipeline decides when they run.

#include <cstring>

#include "command/parser.h"
#include "command/scan.h"
#include "command/substitute.h"
#include "console/screen.h"
#include "core/settings.h"
#include "core/text.h"
#include "lists/list.h"
#include "net/session.h"
#include "triggers/counters.h"
#include "triggers/definitions.h"
#include "triggers/messages.h"
#include "triggers/prefilter.h"

static listhead* substitute_list(session_record* session) {
    return session ? session->substitutes.get() : global_substitutes.get();
}

static listhead* antisub_list(session_record* session) {
    return session ? session->antisubs.get() : global_antisubs.get();
}

static bool switch_on(message_kind kind) { return settings.message_switches[kind] != 0; }

session_record* cmd_substitute(const char* arg, session_record* session) {
    listhead* list = substitute_list(session);
    char pattern[text_cap];
    char replacement[text_cap];
    const char* rest = take_braced_arg(arg, pattern, 0);
    take_braced_arg(rest, replacement, 1);
    if (!list) return session;

    if (!*pattern) {
        show_line("#THESE SUBSTITUTES HAVE BEEN DEFINED:", session);
        list_show(list);
        redraw_status_line();
        return session;
    }
    if (!*replacement) {
        const list_entry* found = list_find_wild(list, pattern);
        if (!found) {
            if (switch_on(msg_substitutes)) show_line("#THAT SUBSTITUTE IS NOT DEFINED.", session);
            return session;
        }
        for (; found; found = list_find_wild(found, pattern)) list_show_node(found);
        redraw_status_line();
        return session;
    }
    char message[text_cap];
    if (std::strcmp(replacement, ".") == 0) {
        format_text(message, sizeof message, "#Ok. {%s} is now gagged.", pattern);
        replacement[0] = '\0';
    } else {
        format_text(message, sizeof message, "#Ok. {%s} now replaces {%s}.", replacement, pattern);
    }
    if (list_entry* old = list_find(list, pattern)) list_delete(list, old);
    list_insert(list, pattern, replacement);
    ++counters.substitute_count;
    if (switch_on(msg_substitutes)) show_line(message, session);
    return session;
}

session_record* cmd_unsubstitute(const char* arg, session_record* session) {
    listhead* list = substitute_list(session);
    char pattern[text_cap];
    take_braced_arg(arg, pattern, 1);
    if (!list) return session;
    int deleted = list_delete_matching(list, pattern, [&](const list_entry& found) {
        if (!switch_on(msg_substitutes)) return;
        char message[text_cap];
        if (found.value.empty())
            format_text(message, sizeof message, "#Ok. {%s} is no longer gagged.", found.key.c_str());
        else
            format_text(message, sizeof message, "#Ok. {%s} is no longer substituted.", found.key.c_str());
        show_line(message, session);
    });
    if (deleted == 0 && switch_on(msg_substitutes)) show_line("#THAT SUBSTITUTE IS NOT DEFINED.", session);
    return session;
}

session_record* cmd_antisubstitute(const char* arg, session_record* session) {
    listhead* list = antisub_list(session);
    char pattern[text_cap];
    take_braced_arg(arg, pattern, 1);
    if (!list) return session;
    if (!*pattern) {
        show_message("#THESE ANTISUBSTITUTES HAS BEEN DEFINED:", session);
        list_show(list);
        redraw_status_line();
        return session;
    }
    if (list_entry* old = list_find(list, pattern)) list_delete(list, old);
    list_insert(list, pattern, pattern);
    ++counters.antisub_count;
    if (switch_on(msg_antisubs)) {
        char message[text_cap];
        format_text(message, sizeof message, "Ok. Any line with {%s} will not be subbed.", pattern);
        show_line(message, session);
    }
    return session;
}

session_record* cmd_unantisubstitute(const char* arg, session_record* session) {
    listhead* list = antisub_list(session);
    char pattern[text_cap];
    take_braced_arg(arg, pattern, 1);
    if (!list) return session;
    int deleted = list_delete_matching(list, pattern, [&](const list_entry& found) {
        if (!switch_on(msg_antisubs)) return;
        char message[text_cap];
        format_text(message, sizeof message, "#Ok. Lines with {%s} will now be subbed.", found.key.c_str());
        show_line(message, session);
    });
    if (deleted == 0 && switch_on(msg_antisubs)) show_line("#THAT ANTISUBSTITUTE IS NOT DEFINED.", session);
    return session;
}

int is_antisubstituted(const char* line, session_record* session) {
    return prefilter_first_match(antisub_list(session), line, session) ? 1 : 0;
}

void apply_substitutes(char* line, style_runs& runs, session_record* session) {
    const listhead* list = substitute_list(session);
    std::size_t position = 0;
    // A replaced line keeps the style its text started in.
    const text_style first = style_at(runs, 0);
    bool replaced_any = false;
    while (const list_entry* entry = prefilter_next_match(list, line, session, &position)) {
        // The captures of this match are in arg_slots; the whole line becomes the replacement.
        char replaced[text_cap];
        replaced[0] = '\0';
        substitute_args_and_variables(entry->value.c_str(), replaced, session);
        copy_text(line, text_cap, replaced);
        replaced_any = true;
    }
    if (replaced_any) {
        runs.clear();
        style_push(runs, 0, first);
    }
}

void apply_substitutes(char* line, session_record* session) {
    style_runs runs;
    apply_substitutes(line, runs, session);
}
