#include "core/pipeline.h"

// Server text from one read to the screen: log it as received, join a line cut by the
// previous full read, cut the block into lines, run each line through the trigger steps
// and show it; a snooped session's block is shown raw with its name in front.
#include <cstring>

#include "command/sessions.h"
#include "console/editor.h"
#include "console/screen.h"
#include "core/settings.h"
#include "core/text.h"
#include "files/log.h"
#include "net/connection.h"
#include "net/session.h"
#include "triggers/highlights.h"
#include "triggers/actions.h"
#include "triggers/messages.h"
#include "triggers/substitutes.h"

static bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// Bytes of one line end at text: a CR or LF, and a second one right after it.
static std::size_t line_end_length(const char* text) { return is_line_end(text[1]) ? 2 : 1; }

// Appends count bytes of src to the text of used bytes in dst, cutting at the buffer's
// end; returns the new length. The count bytes hold no NUL (they are a span of a
// NUL-terminated text), so the bounded copy takes exactly them, or as many as fit.
static std::size_t append_span(char* dst, std::size_t cap, std::size_t used, const char* src, std::size_t count) {
    if (used + 1 >= cap) return used;
    std::size_t room = cap - used;
    copy_text(dst + used, count + 1 < room ? count + 1 : room, src);
    return used + (count < room - 1 ? count : room - 1);
}

// Runs the steps on a line and shows it; false when an action ended the session.
static bool handle_line(char* line, session_record* session, session_watch& watch) {
    process_server_line(line, session);
    if (watch.gone) return false;
    show_line(line, session);
    return true;
}

void process_server_data(session_record* session) {
    char received[text_cap];
    int kept = 0;
    int got = receive_from_mud_counted(received, session, &kept);
    if (got < 0) return;
    if (got == 0) {
        bool was_active = session == active_session;
        end_session(session);
        if (was_active) active_session = activate_first_session();
        return;
    }
    if (session->log_file) log_received(session, received, static_cast<std::size_t>(kept));

    session_watch watch;
    session_watch_begin(watch, session);
    char line[text_cap];
    std::size_t used = 0;
    line[0] = '\0';
    if (session->prev_read_full) used = append_span(line, sizeof line, 0, session->half_line, std::strlen(session->half_line));
    bool display_empty = true;

    // The scan stops at the first NUL: a NUL from the server ends the block's text.
    const char* p = received;
    while (*p) {
        std::size_t span = std::strcspn(p, "\r\n");
        used = append_span(line, sizeof line, used, p, span);
        p += span;
        if (!*p) break;
        std::size_t ends = line_end_length(p);
        p += ends;
        if (!handle_line(line, session, watch)) {
            session_watch_end(watch);
            return;
        }
        if (std::strcmp(line, ".") != 0) display_empty = false;  // the line ends alone fill it
        used = 0;
        line[0] = '\0';
    }

    if (session->last_read_full) {
        copy_text(session->half_line, sizeof session->half_line, line);
    } else {
        if (!handle_line(line, session, watch)) {
            session_watch_end(watch);
            return;
        }
        if (line[0]) display_empty = false;
    }
    session_watch_end(watch);

    if (session->snooped && !(session == active_session && !display_empty)) show_snoop(received, session);

    if (settings.redraw_on && screen.output_written && settings.input_echo) {
        screen_write(editor.input_line);
        screen.output_written = 0;
    }
}

void process_server_line(char* line, session_record* session) {
    session_watch watch;
    session_watch_begin(watch, session);
    const bool actions_on = !settings.ignore_actions;
    if (!settings.presub_on && actions_on) trigger_actions(line, session, line_source::server);
    if (!watch.gone && !settings.subs_ignored && !is_antisubstituted(line, session)) apply_substitutes(line, session);
    if (!watch.gone && settings.presub_on && actions_on) trigger_actions(line, session, line_source::server);
    if (!watch.gone) apply_highlights(line, session);
    session_watch_end(watch);
}

void show_snoop(const char* text, session_record* session) {
    char prefix[text_cap];
    std::size_t prefix_len = static_cast<std::size_t>(format_text(prefix, sizeof prefix, "%s%% ", session->name.c_str()));
    char out[text_cap];
    std::size_t used = 0;
    out[0] = '\0';
    const char* p = text;
    while (*p) {
        std::size_t span = std::strcspn(p, "\r\n");
        used = append_span(out, sizeof out, used, prefix, prefix_len);
        used = append_span(out, sizeof out, used, p, span);
        p += span;
        if (!*p) {
            used = append_span(out, sizeof out, used, "\r\n", 2);
            break;
        }
        std::size_t ends = line_end_length(p);
        used = append_span(out, sizeof out, used, p, ends);
        p += ends;
    }
    screen_write(out);
}
