/*
 * Shows, sets and removes the commands bound to keys. The bindings are one list shared by all
 * sessions; the session argument only says where messages go. A typed key name is turned into the
 * bytes of the key and then back into a name, and that name is what both commands use for the
 * list, so a key bound under one spelling can be shown or unbound under another.
 */
#include "commands/keys.h"

#include <string>

#include "base/text.h"
#include "command/arguments.h"
#include "command/scan.h"
#include "commands/definitions.h"
#include "commands/replies.h"
#include "commands/timers.h"
#include "console/key_names.h"
#include "console/screen.h"
#include "keys/bindings.h"
#include "session/output.h"
#include "triggers/definitions.h"
#include "triggers/messages.h"

session_record* cmd_bind(const char* arg, session_record* session) {
    if (!braces_checked(arg, session)) return session;
    char text[text_cap], key[text_cap], commands[text_cap];
    copy_text(text, sizeof text, arg);
    take_two_args(text, key, commands);
    if (key[0] == '\0') {
        show_line("#THESE KEYS HAVE BEEN BOUND:", session);
        list_show(key_bindings());
        redraw_status_line();
        return session;
    }
    std::string bytes;
    // The name is checked before the commands are looked at, so an unknown key gets the list of
    // bindable keys whether it was to be shown or bound.
    if (!key_bytes_of_name(key, &bytes)) {
        char message[text_cap];
        format_text(message, sizeof message, "#UNKNOWN KEY {%s}. THESE KEYS CAN BE BOUND:", key);
        show_message(message, session);
        // The array of lines ends with a null pointer.
        for (const char* const* line = key_names_lines(); *line != nullptr; ++line) show_line(*line, nullptr);
        redraw_status_line();
        return session;
    }
    // From here on the typed spelling is no longer used: lookup, binding and messages all take
    // this name.
    const char* name = key_name_of_bytes(bytes);
    if (commands[0] == '\0') {
        // An exact lookup of one key, unlike the pattern search that #hook does.
        const list_entry* found = list_find(key_bindings(), name);
        if (found == nullptr) say("#THAT KEY IS NOT BOUND.", session);
        else list_show_node(found);
        redraw_status_line();
        return session;
    }
    bind_key(name, commands);
    char message[text_cap];
    format_text(message, sizeof message, "#Ok. {%s} now runs {%s}.", name, commands);
    say(message, session);
    return session;
}

session_record* cmd_unbind(const char* arg, session_record* session) {
    char pattern[text_cap];
    if (!take_delete_pattern(arg, pattern, "#UNBIND WHICH KEY? (* UNBINDS ALL)", session)) return session;
    // A key's own name in any spelling, or a * pattern over the names.
    std::string bytes;
    // Text that is not a key name goes on unchanged as a pattern, so a * pattern still reaches
    // unbind_matching.
    const char* name = key_bytes_of_name(pattern, &bytes) ? key_name_of_bytes(bytes) : pattern;
    int gone = unbind_matching(name, [session](const list_entry& e) {
        char message[text_cap];
        format_text(message, sizeof message, "#Ok. {%s} is no longer bound.", e.key.c_str());
        show_line(message, session);
    });
    if (gone == 0) say("#THAT KEY IS NOT BOUND.", session);
    redraw_status_line();
    return session;
}
