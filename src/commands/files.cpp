// #read, #write, #writesession and #log: the file commands. Reading and writing command
// files is command/command_file's; the log itself is files/log's.
#include "commands/files.h"

#include <cstring>

#include "base/text.h"
#include "command/arguments.h"
#include "command/command_file.h"
#include "command/scan.h"
#include "console/screen.h"
#include "files/log.h"
#include "files/target.h"
#include "session/session.h"
#include "triggers/messages.h"

session_record* cmd_read(const char* arg, session_record* session) {
    char text[text_cap];
    char name[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, name, 1);
    return read_command_file(name, session);
}
session_record* cmd_write(const char* arg, session_record* session) {
    return write_command_file(arg, session, false);
}

session_record* cmd_writesession(const char* arg, session_record* session) {
    return write_command_file(arg, session, true);
}

session_record* cmd_log(const char* arg, session_record* session) {
    if (session == nullptr) {
        show_message("#THERE'S NO SESSION TO LOG.", nullptr);
        redraw_status_line();
        return session;
    }
    // The name is taken as #read and #write take theirs: braces off, escapes out; the words
    // after it say the form and whether the file keeps what it holds.
    char text[text_cap], name[text_cap], word[text_cap];
    copy_text(text, sizeof text, arg);
    const char* rest = take_braced_arg(text, name, 0);
    log_format format = log_format::raw;
    bool append = false;
    for (;;) {
        rest = take_braced_arg(rest, word, 0);
        if (word[0] == '\0') break;
        if (std::strcmp(word, "raw") == 0) format = log_format::raw;
        else if (std::strcmp(word, "plain") == 0) format = log_format::plain;
        else if (std::strcmp(word, "html") == 0) format = log_format::html;
        else if (std::strcmp(word, "append") == 0) append = true;
        else {
            show_message("#LOG {file} TAKES raw, plain OR html, AND append.", session);
            redraw_status_line();
            return session;
        }
    }
    char message[text_cap];
    if (session->log_file) {
        // An open log is closed first; the same name again only closes it.
        format_text(message, sizeof message, "#OK. LOGGING TO {%s} TURNED OFF.", session->log_name.c_str());
        const bool same = session->log_name == name;
        close_session_log(session);
        show_message(message, session);
        if (name[0] == '\0' || same) {
            redraw_status_line();
            return session;
        }
    }
    if (name[0] == '\0') {
        show_message("#SPECIFY A FILENAME.", session);
        redraw_status_line();
        return session;
    }
    const char* refused = nullptr;
    if (log_open(session, name, format, append, &refused))
        format_text(message, sizeof message, "#OK. LOGGING TO {%s} (%s%s).", name, log_format_word(format),
                    append ? ", appended" : "");
    else if (refused != nullptr)
        file_target_message(refused, message);
    else
        format_text(message, sizeof message, "#COULDN'T OPEN FILE {%s}.", name);
    show_message(message, session);
    redraw_status_line();
    return session;
}
