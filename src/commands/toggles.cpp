// The commands that change the process-wide switches of base/settings.h: the processing
// switches, the message kinds, the output echo and the command character; and #charset,
// the one switch each session has of its own.
#include "commands/toggles.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "command/arguments.h"
#include "command/scan.h"
#include "console/line_mode.h"
#include "console/screen.h"
#include "base/settings.h"
#include "base/text.h"
#include "net/decode.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/messages.h"

// The message kinds by keyword, in the order of definition_kind.
static const char* const message_keywords[definition_kind_count] = {
    "aliases", "actions", "substitutes", "antisubstitutes", "highlights", "variables",
};

// Flips a 0/1 switch and returns its new value.
static int flip(int& flag) {
    flag = flag ? 0 : 1;
    return flag;
}

session_record* cmd_speedwalk(const char* /*arg*/, session_record* session) {
    show_message(flip(settings.speedwalk_on) ? "#Speedwalk is now ON." : "#Speedwalk is now OFF.", session);
    return session;
}

session_record* cmd_ansi(const char* /*arg*/, session_record* session) {
    // Line mode starts without colours and keeps reading escape codes: #ansi turns its colours on.
    int& flag = line_mode_on() ? line_mode.colours : settings.ansi_on;
    show_message(flip(flag) ? "#ANSI colours are now ON." : "#ANSI colours are now OFF.", session);
    return session;
}

session_record* cmd_charset(const char* arg, session_record* session) {
    char word[text_cap];
    get_word(arg, word);
    if (!session) {
        show_message("#NO SESSION ACTIVE => NO CHARSET!", nullptr);
        return session;
    }
    char message[text_cap];
    if (*word) {
        charset_kind charset;
        if (!charset_from_name(word, &charset)) {
            show_message("#THE CHARSET MUST BE auto, utf-8, cp437 OR latin-1.", session);
            return session;
        }
        session->charset = charset;
        session->decoder.pending_text.clear();  // a character begun in the old charset
        format_text(message, sizeof message, "#SESSION '%s' NOW READS %s.", session->name.c_str(), charset_name(charset));
    } else {
        format_text(message, sizeof message, "#SESSION '%s' READS %s.", session->name.c_str(),
                    charset_name(session->charset));
    }
    show_message(message, session);
    return session;
}

session_record* cmd_togglesubs(const char* /*arg*/, session_record* session) {
    show_message(flip(settings.subs_ignored) ? "#Substitutes are now ignored." : "#Substitutes are no longer ignored.",
                 session);
    return session;
}

session_record* cmd_presub(const char* /*arg*/, session_record* session) {
    show_message(flip(settings.presub_on) ? "#Actions are now processed on substituted buffer."
                                          : "#Actions are no longer done on substituted buffer.",
                 session);
    return session;
}

session_record* cmd_ignore(const char* /*arg*/, session_record* session) {
    show_message(flip(settings.ignore_actions) ? "#Actions are ignored from now on." : "#Actions are no longer ignored.",
                 session);
    return session;
}

session_record* cmd_redraw(const char* /*arg*/, session_record* session) {
    show_line(flip(settings.redraw_on) ? "#Ok. I now redraw input line when text arrives."
                                       : "#Ok. I no longer redraw the input line.",
              nullptr);
    redraw_status_line();
    return session;
}

void toggle_verbatim() {
    show_line(flip(settings.verbatim_mode) ? "#All text is now sent 'as is'." : "#Text is no longer sent 'as is'.",
              nullptr);
    redraw_status_line();
}

session_record* cmd_message(const char* arg, session_record* session) {
    std::string kind = take_arg(arg, 1);
    for (int i = 0; i < definition_kind_count; ++i) {
        if (!is_prefix_of(kind.c_str(), message_keywords[i])) continue;
        char text[text_cap];
        format_text(text, sizeof text, "#Ok. messages concerning %s are now %s", message_keywords[i],
                    flip(settings.message_switches[i]) ? "ON." : "OFF.");
        show_line(text, session);
        return session;
    }
    show_line("#Invalid message type to toggle.", session);
    return session;
}

// The OFF confirmation is shown with the echo briefly on, or it could not be seen at all.
static void confirm_echo(session_record* session) {
    if (settings.output_echo) {
        show_message("#Echo is now ON.", session);
        return;
    }
    settings.output_echo = 1;
    show_message("#Echo is now OFF.", session);
    settings.output_echo = 0;
}

session_record* cmd_echo(const char* arg, session_record* session) {
    const char* rest = nullptr;
    std::string first = take_arg(arg, 0, &rest);
    if (first.empty()) {
        confirm_echo(session);
        return session;
    }
    std::string second = take_arg(rest, 1);
    bool on = strcasecmp(first.c_str(), "ON") == 0;
    bool off = strcasecmp(first.c_str(), "OFF") == 0;
    bool silent = !second.empty();
    if ((silent && !is_prefix_of(second.c_str(), "silent")) || (!on && !off)) {
        show_line(arg, session);
        return session;
    }
    settings.output_echo = off ? 0 : 1;
    if (!silent) confirm_echo(session);
    return session;
}

session_record* cmd_char(const char* arg, session_record* session) {
    std::vector<char> text(arg, arg + std::strlen(arg) + 1);
    cmd_char_in_place(text.data());
    return session;
}

void cmd_char_in_place(char* text) {
    take_braced_arg(text, text, 1);
    // Punctuation as the C locale has it, whatever locale the terminal backend chose.
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (c > ' ' && c < 127 && !std::isalnum(c)) {
        settings.command_char = static_cast<char>(c);
        char message[text_cap];
        format_text(message, sizeof message, "#Ok. Gorven-char is now {%c}\n", c);
        show_line(message, nullptr);
    } else {
        show_line("#Specify a proper Gorven-Char! Something like # or /!", nullptr);
    }
}
