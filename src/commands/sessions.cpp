// #session and #snoop: the session commands, over what command/sessions does with sessions.
#include "commands/sessions.h"

#include "base/text.h"
#include "command/arguments.h"
#include "command/sessions.h"
#include "console/screen.h"
#include "session/session.h"
#include "triggers/messages.h"

// How many pieces the argument has picks the action: none lists the sessions, a name alone
// describes that one, and a name with an address opens a new one. Only opening can change which
// session is returned; the other paths hand back the one they were given.
session_record* cmd_session(const char* arg, session_record* session) {
    // The scanners write no more than they read, so cutting the argument first keeps
    // both pieces inside their buffers.
    char text[text_cap], name[text_cap], address[text_cap];
    copy_text(text, sizeof text, arg);
    take_two_args(text, name, address);

    if (!name[0]) {
        show_message("#THESE SESSIONS HAS BEEN DEFINED:", session);
        for (session_record* s = session_list; s; s = s->next) describe_session(s, false);
        redraw_status_line();
        return session;
    }
    // One lookup serves both cases below: describing needs the name to exist, opening needs it to
    // be free.
    session_record* named = find_session(name);
    if (!address[0]) {
        if (named) {
            describe_session(named, true);
        } else {
            show_message("#THAT SESSION IS NOT DEFINED.", session);
            redraw_status_line();
        }
        return session;
    }
    if (named) {
        show_message("#THERE'S A SESSION WITH THAT NAME ALREADY.", session);
        redraw_status_line();
        return session;
    }
    return open_session(name, address, session);
}

session_record* cmd_snoop(const char* arg, session_record* session) {
    // Refused even when a name is given; past this point session can also stand in as the target.
    if (!session) {
        show_message("#No session active => No snooping", nullptr);
        return session;
    }
    char text[text_cap], target_name[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, target_name, 1);
    // Without a name the command works on the given session itself.
    session_record* target = target_name[0] ? find_session(target_name) : session;
    if (!target) {
        show_message("#No session with that name!", session);
        return session;
    }
    char message[text_cap];
    // Switched before the message is chosen, so the reply tells the new state: a session not
    // snooped until now answers "Snooping".
    target->snooped = !target->snooped;
    if (target->snooped)
        format_text(message, sizeof message, "#Snooping session '%s'", target->name.c_str());
    else
        format_text(message, sizeof message, "#Unsnooping session '%s'", target->name.c_str());
    show_message(message, session);
    return session;
}
