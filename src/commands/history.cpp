// #history: the session's remembered lines, oldest first, each with its number.
#include "commands/history.h"

#include "aids/history.h"
#include "base/text.h"
#include "console/screen.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/messages.h"

session_record* cmd_history(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message("#NO SESSION ACTIVE => NO HISTORY DUMMY!", nullptr);
    } else {
        // The highest index holds the oldest line, so counting down shows index 0, the newest,
        // last. The number shown is the array index itself, and since empty slots are skipped
        // without renumbering, the numbers can have gaps.
        for (int i = history_size - 1; i >= 0; --i) {
            if (session->history[i].empty()) continue;
            char text[text_cap];
            format_text(text, sizeof text, "%2d %s ", i, session->history[i].c_str());
            show_line(text, session);
        }
    }
    redraw_status_line();
    return session;
}
