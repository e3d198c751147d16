// The commands of the six kinds of definition: #action, #alias, #variable, #substitute,
// #gag, #antisubstitute, #highlight and their "un" commands. They share one scheme: no
// argument lists the kind, a pattern alone shows what it matches, both define; the "un"
// command deletes what a * pattern (or a /.../ expression as typed) names.
#include "commands/definitions.h"

#include <cstring>

#include "base/settings.h"
#include "base/text.h"
#include "command/arguments.h"
#include "command/scan.h"
#include "console/screen.h"
#include "lists/list.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/definitions.h"
#include "triggers/highlights.h"
#include "triggers/messages.h"
#include "triggers/regex.h"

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

// The kind's heading, then one "{key}={value}" line per entry of the session's list.
static void show_definitions(definition_kind kind, session_record* session) {
    const listhead* list = session_definitions(kind, session);
    if (!list) return;
    if (texts_of[kind].heading_to_actions) show_message(texts_of[kind].heading, session);
    else show_line(texts_of[kind].heading, session);
    list_show(list);
    redraw_status_line();
}

// The two arguments of a defining command into first and second (text_cap buffers);
// false, after the kind's listing, when the first is empty.
static bool take_definition_args(definition_kind kind, const char* arg, char* first, char* second, session_record* session) {
    take_two_args(arg, first, second);
    if (*first) return true;
    show_definitions(kind, session);
    return false;
}

// The entries whose key matches the pattern, or the kind's "not defined" message.
static void show_matching_definitions(definition_kind kind, const char* pattern, session_record* session) {
    const listhead* list = session_definitions(kind, session);
    if (!list) return;
    const list_entry* found = find_definition(list, pattern);
    if (!found) {
        if (!definition_messages_on(kind)) return;
        // Only the action form reaches the session's actions with this message.
        if (kind == kind_action) show_message("#That action is not defined.", session);
        else show_line(texts_of[kind].not_defined, session);
        return;
    }
    for (; found; found = find_definition(found, pattern)) list_show_node(found);
    redraw_status_line();
}

// False, with PCRE2's reason shown, when the pattern is a /.../ regular expression that
// does not compile: the definition is refused. True for every other pattern.
static bool pattern_accepted(const char* pattern, session_record* session) {
    if (!is_regex_pattern(pattern)) return true;
    char error[text_cap];
    (void)regex_for(pattern, error);   // kept compiled for the lists that will hold it
    if (error[0] == '\0') return true;
    show_line(error, session);
    return false;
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

// For the kinds whose key and value are both free text (action, alias, variable): no
// argument lists the kind's entries, a key alone shows the entries it matches as a
// * pattern, key and value define an entry (replacing one with an equal key).
static session_record* run_define_command(definition_kind kind, const char* arg, session_record* session) {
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

// Deletes every entry of the kind whose key matches the argument as a * pattern.
static session_record* run_delete_command(definition_kind kind, const char* arg, session_record* session) {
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

session_record* cmd_variable(const char* arg, session_record* session) { return run_define_command(kind_variable, arg, session); }
session_record* cmd_unvariable(const char* arg, session_record* session) { return run_delete_command(kind_variable, arg, session); }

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

session_record* cmd_highlight(const char* arg, session_record* session) {
    char colour[text_cap];
    char pattern[text_cap];
    if (!take_definition_args(kind_highlight, arg, colour, pattern, session)) return session;
    const bool switch_on = definition_messages_on(kind_highlight);
    switch (check_colour_word(colour)) {
    case colour_word_check::valid: break;
    case colour_word_check::number_out_of_range:
        if (switch_on) show_line("#Invalid color argument, must be between 1 and 255 (0xFF).", session);
        return session;
    case colour_word_check::unknown:
        if (switch_on) show_line("#Invalid argument, must be blink, bold, faint, italic, reverse, or 1-255", session);
        return session;
    }
    if (!pattern_accepted(pattern, session)) return session;
    store_definition(kind_highlight, pattern, colour, session);
    if (switch_on) {
        char message[text_cap];
        format_text(message, sizeof message, "#Ok. {%s} is now highlighted %s.", pattern, colour);
        show_line(message, session);
    }
    return session;
}

session_record* cmd_unhighlight(const char* arg, session_record* session) {
    run_delete_command(kind_highlight, arg, session);
    return session;
}

session_record* cmd_gag(const char* arg, session_record* session) {
    // Room is kept for the brace, "} " and " ." so that a long pattern is cut, never its
    // closing brace or the full stop that makes it a gag.
    constexpr std::size_t suffix_chars = 2;   // " ."
    constexpr std::size_t wrapper_chars = 3;  // "{" and "} "
    char text[text_cap];
    if (arg[0] != '{') {
        char pattern[text_cap - suffix_chars - wrapper_chars];
        copy_text(pattern, sizeof pattern, arg);
        format_text(text, sizeof text, "{%s} ", pattern);
    } else {
        copy_text(text, sizeof text - suffix_chars, arg);
    }
    append_text(text, sizeof text, " .");
    cmd_substitute(text, session);
    return session;
}
