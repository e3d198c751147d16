// Session logs: each session may write its traffic to a file of its own. Every write is
// flushed at once, so what arrived is on disk even if the client is killed. The session
// record owns the open file; its teardown closes it.
#include "files/log.h"

#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "command/scan.h"
#include "console/screen.h"
#include "files/target.h"
#include "net/session.h"
#include "triggers/messages.h"

int log_hide_sent_lines = 0;

// Write errors are not reported: a full disk must not stop the game.
static void log_write(session_record* session, const char* bytes, std::size_t count) {
    if (session == nullptr || !session->log_file) return;
    std::FILE* file = session->log_file.get();
    if (count > 0) std::fwrite(bytes, 1, count, file);
    std::fflush(file);
}

void log_received(session_record* session, const char* bytes, std::size_t count) {
    log_write(session, bytes, count);
}

void log_sent_line(session_record* session, const char* line) {
    // A password typed with the echo off leaves no trace in the log, not even its length.
    if (log_hide_sent_lines) return;
    if (session == nullptr || !session->log_file) return;
    std::FILE* file = session->log_file.get();
    std::fputs(line, file);
    std::fputc('\n', file);
    std::fflush(file);
}

void log_raw(session_record* session, const char* bytes, std::size_t count) {
    log_write(session, bytes, count);
}

session_record* cmd_log(const char* arg, session_record* session) {
    if (session == nullptr) {
        show_message("#THERE'S NO SESSION TO LOG.", nullptr);
    } else if (session->log_file) {
        // Whatever follows #log, an open log is closed first; a new one needs a second #log.
        session->log_file.reset();
        show_message("#OK. LOGGING TURNED OFF.", session);
    } else {
        // The name is taken as #read and #write take theirs: braces off, escapes out.
        char text[text_cap], name[text_cap];
        copy_text(text, sizeof text, arg);
        take_braced_arg(text, name, 1);
        const char* refused = nullptr;
        if (name[0] != '\0') session->log_file.reset(file_target_open(name, false, &refused));
        char message[text_cap];
        if (refused != nullptr) file_target_message(refused, message);
        show_message(name[0] == '\0'         ? "#SPECIFY A FILENAME."
                     : refused != nullptr  ? message
                     : session->log_file   ? "#OK. LOGGING....."
                                           : "#COULDN'T OPEN FILE.",
                     session);
    }
    redraw_status_line();
    return session;
}
