// The screen itself knows no sessions: this is where a text learns whether it may show.
#include "session/output.h"

#include "console/screen.h"
#include "session/session.h"

void show_line(const char* text, session_record* session) {
    if (session != nullptr && session != active_session) return;
    screen_write_line(text);
    screen_note_message(text);   // a scrolled-back view shows it on the status row
}

void show_styled_line(const char* text, const style_runs& runs, session_record* session) {
    if (session != nullptr && session != active_session) return;
    screen_write_styled_line(text, runs);
}

unsigned long long show_styled_line_marked(const char* text, std::size_t length, const style_runs& runs,
                                           session_record* session, bool printable) {
    if (session != nullptr && session != active_session) return 0;
    screen_write_styled_line(text, length, runs, printable);
    return screen_last_line_mark();
}
