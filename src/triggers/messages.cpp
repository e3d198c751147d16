// A session that is not the active one shows nothing; the screen itself knows no sessions.
#include "triggers/messages.h"

#include "console/screen.h"
#include "session/session.h"
#include "triggers/actions.h"

void show_line(const char* text, session_record* session) {
    if (session != nullptr && session != active_session) return;
    screen_write_line(text);
    screen_note_message(text);   // a scrolled-back view shows it on the status row
}

void show_styled_line(const char* text, const style_runs& runs, session_record* session) {
    if (session != nullptr && session != active_session) return;
    screen_write_styled_line(text, runs);
}

unsigned long long show_styled_line_marked(const char* text, const style_runs& runs, session_record* session) {
    if (session != nullptr && session != active_session) return 0;
    screen_write_styled_line(text, runs);
    return screen_last_line_mark();
}

void show_message(const char* text, session_record* session) {
    show_line(text, session);
    if (session != nullptr) trigger_actions(text, session);
}
