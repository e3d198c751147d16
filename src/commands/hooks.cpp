/*
 * Lists, shows, sets and removes the command text that runs on a named event. The entries, event
 * as key and commands as value, live in the list that hooks_of gives for the session. cmd_hook
 * chooses between listing, showing and setting by which of its two arguments is empty, and stores
 * an event only after its name has been checked. cmd_unhook deletes by pattern and reports each
 * entry removed.
 */
#include "commands/hooks.h"

#include <cstring>

#include "base/text.h"
#include "command/arguments.h"
#include "command/scan.h"
#include "commands/definitions.h"
#include "commands/replies.h"
#include "commands/timers.h"
#include "console/screen.h"
#include "hooks/hooks.h"
#include "lists/list.h"
#include "session/output.h"
#include "triggers/definitions.h"
#include "triggers/messages.h"

static void say_unknown_event(const char* event, session_record* session) {
    char message[text_cap];
    format_text(message, sizeof message, "#UNKNOWN EVENT {%s}: THE EVENTS ARE %s.", event, hook_event_words());
    say(message, session);
}

session_record* cmd_hook(const char* arg, session_record* session) {
    if (!braces_checked(arg, session)) return session;
    char text[text_cap], event[text_cap], commands[text_cap];
    copy_text(text, sizeof text, arg);
    take_two_args(text, event, commands);
    listhead* hooks = hooks_of(session);
    if (event[0] == '\0') {
        show_line("#THESE HOOKS HAVE BEEN DEFINED:", session);
        list_show(hooks);
        redraw_status_line();
        return session;
    }
    if (commands[0] == '\0') {
        // Without commands the event is a search pattern. When nothing matches, a name that is
        // neither a valid event nor contains a * gets the list of events, while a valid event or a
        // * pattern is only told that no such hook is defined.
        const list_entry* found = list_find_wild(hooks, event);
        if (found == nullptr && !hook_event_valid(event) && std::strchr(event, '*') == nullptr)
            say_unknown_event(event, session);
        else if (found == nullptr)
            say("#THAT HOOK IS NOT DEFINED.", session);
        // Each search resumes from the entry just shown; with no match the loop body never runs.
        for (; found != nullptr; found = list_find_wild(found, event)) list_show_node(found);
        redraw_status_line();
        return session;
    }
    if (!hook_event_valid(event)) {
        say_unknown_event(event, session);
        return session;
    }
    // The old entry goes before the new one is inserted, so setting a hook again replaces its
    // commands instead of adding a second entry.
    if (list_entry* old = list_find(hooks, event)) list_delete(hooks, old);
    list_insert(hooks, event, commands);
    char message[text_cap];
    format_text(message, sizeof message, "#Ok. {%s} now runs on {%s}.", commands, event);
    say(message, session);
    return session;
}

session_record* cmd_unhook(const char* arg, session_record* session) {
    char pattern[text_cap];
    if (!take_delete_pattern(arg, pattern, "#DELETE WHICH HOOK? (* DELETES ALL)", session)) return session;
    int gone = list_delete_matching(hooks_of(session), pattern, [session](const list_entry& e) {
        char message[text_cap];
        format_text(message, sizeof message, "#Ok. {%s} is no longer hooked.", e.key.c_str());
        show_line(message, session);
    });
    if (gone == 0) say("#THAT HOOK IS NOT DEFINED.", session);
    redraw_status_line();
    return session;
}
