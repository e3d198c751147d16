// The dispatcher: a session name first, then a repeat count, then the keyword table in its
// fixed order (the order decides where an abbreviation goes). Handlers live with the
// modules they belong to; #nop, #gag and #statline are handled here.
#include "command/dispatch.h"

#include <cctype>
#include <cstring>
#include <string>

#include "aids/history.h"
#include "aids/path.h"
#include "aids/small_commands.h"
#include "aids/ticker.h"
#include "aids/toggles.h"
#include "command/expression.h"
#include "command/parser.h"
#include "command/scan.h"
#include "command/sessions.h"
#include "console/screen.h"
#include "core/text.h"
#include "files/command_file.h"
#include "files/help.h"
#include "files/log.h"
#include "net/session.h"
#include "triggers/definitions.h"
#include "triggers/highlights.h"
#include "triggers/messages.h"
#include "triggers/substitutes.h"
#include "triggers/variables.h"

// keyword, handler, gets the typed word, result used, gets the argument, gets the session
const command_entry command_table[command_count] = {
    {"action", cmd_action, false, false, true, true},
    {"alias", cmd_alias, false, false, true, true},
    {"all", cmd_all, false, true, true, true},
    {"antisubstitute", cmd_antisubstitute, false, false, true, true},
    {"bell", cmd_bell, false, false, false, true},
    {"boss", cmd_boss, false, false, false, true},
    {"char", cmd_char, false, false, true, false},
    {"echo", cmd_echo, false, false, true, true},
    {"end", cmd_end, true, false, true, true},
    {"help", cmd_help, false, false, true, false},
    {"highlight", cmd_highlight, false, false, true, true},
    {"history", cmd_history, false, false, false, true},
    {"if", cmd_if, false, false, true, true},
    {"ignore", cmd_ignore, false, false, false, true},
    {"log", cmd_log, false, false, true, true},
    {"loop", cmd_loop, false, false, true, true},
    {"nop", cmd_nop, false, false, false, false},
    {"map", cmd_map, false, false, true, true},
    {"math", cmd_math, false, false, true, true},
    {"mark", cmd_mark, false, false, false, true},
    {"message", cmd_message, false, false, true, true},
    {"path", cmd_path, false, false, false, true},
    {"presub", cmd_presub, false, false, false, true},
    {"redraw", cmd_redraw, false, false, false, false},
    {"return", cmd_return, false, false, false, true},
    {"read", cmd_read, false, true, true, true},
    {"savepath", cmd_savepath, false, false, true, true},
    {"session", cmd_session, false, true, true, true},
    {"showme", cmd_showme, false, false, true, true},
    {"snoop", cmd_snoop, false, false, true, true},
    {"speedwalk", cmd_speedwalk, false, false, false, true},
    {"statline", cmd_statline, false, false, true, true},
    {"substitute", cmd_substitute, false, false, true, true},
    {"gag", cmd_gag, false, false, true, true},
    {"system", cmd_system, false, false, true, true},
    {"tick", cmd_tick, false, false, false, true},
    {"tickoff", cmd_tickoff, false, false, false, true},
    {"tickon", cmd_tickon, false, false, false, true},
    {"tickset", cmd_tickset, false, false, false, true},
    {"ticksize", cmd_ticksize, false, false, true, true},
    {"togglesubs", cmd_togglesubs, false, false, false, true},
    {"unaction", cmd_unaction, false, false, true, true},
    {"unalias", cmd_unalias, false, false, true, true},
    {"unantisubstitute", cmd_unantisubstitute, false, false, true, true},
    {"unhighlight", cmd_unhighlight, false, false, true, true},
    {"unsubstitute", cmd_unsubstitute, false, false, true, true},
    {"ungag", cmd_unsubstitute, false, false, true, true},
    {"unpath", cmd_unpath, false, false, false, true},
    {"variable", cmd_variable, false, false, true, true},
    {"version", cmd_version, false, false, false, false},
    {"unvariable", cmd_unvariable, false, false, true, true},
    {"wizlist", cmd_wizlist, false, false, false, true},
    {"write", cmd_write, false, true, true, true},
    {"writesession", cmd_writesession, false, true, true, true},
    {"zap", cmd_zap, false, true, false, true},
    {"ansi", cmd_ansi, false, false, false, true},
    {"charset", cmd_charset, false, false, true, true},
};

static void show_for(const char* text, session_record* session) {
    show_message(text, session);
    redraw_status_line();
}

// The leading digits of typed as a count, held at repeat_count_max so that no run of
// digits can overflow.
static long leading_count(const char* typed) {
    long count = 0;
    for (const char* p = typed; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        count = count * 10 + (*p - '0');
        if (count > repeat_count_max) return repeat_count_max;
    }
    return count;
}

static session_record* run_repeat(long count, const char* args, session_record* session) {
    if (count <= 0) {
        show_for("#YEAH RIGHT! GO REPEAT THAT YOURSELF DUDE.", session);
        return session;
    }
    char text[text_cap];
    copy_text(text, sizeof text, args);
    take_braced_arg(text, text, 1);
    for (long i = 0; i < count && !input_line_abandoned(); ++i) session = run_input_line(text, session);
    return session;
}

static session_record* dispatch_steps(const char* typed, const char* args, session_record* session) {
    // Session names come before every keyword, so a session can hide a command word.
    for (session_record* named = session_list; named != nullptr; named = named->next) {
        if (named->name != typed) continue;
        if (args[0] != '\0') {
            char text[text_cap];
            copy_text(text, sizeof text, args);
            get_rest(text, text);
            run_input_line(text, named);
            return session;
        }
        active_session = named;
        char message[text_cap];
        format_text(message, sizeof message, "#SESSION '%s' ACTIVATED.", named->name.c_str());
        show_for(message, named);
        return named;
    }

    if (std::isdigit(static_cast<unsigned char>(typed[0]))) return run_repeat(leading_count(typed), args, session);

    for (const command_entry& entry : command_table) {
        if (!is_prefix_of(typed, entry.keyword)) continue;
        const char* given = entry.gets_word ? typed : entry.gets_arg ? args : "";
        session_record* result = entry.handler(given, entry.gets_session ? session : nullptr);
        return entry.result_used ? result : session;
    }

    show_for("#UNKNOWN GORVEN-COMMAND.", session);
    return session;
}

session_record* dispatch_command(const char* typed, const char* args, session_record* session) {
    // A command can end the session it runs for without handing back another one (the
    // session form, #if, #loop, an action fired by a message): never return the dead record,
    // carry on with the newest session left instead.
    session_watch watch;
    session_watch_begin(watch, session);
    session_record* result = dispatch_steps(typed, args, session);
    session_watch_end(watch);
    if (watch.gone && result == session) result = session_list;
    return result;
}

session_record* cmd_nop(const char* /*arg*/, session_record* session) { return session; }

session_record* cmd_gag(const char* arg, session_record* session) {
    // Room is kept for the brace, "} " and " ." so that a long pattern is cut, never its
    // closing brace or the full stop that makes it a gag.
    constexpr std::size_t suffix_chars = 2;   // " ."
    constexpr std::size_t wrapper_chars = 3;  // "{" and "} "
    char text[text_cap];
    if (arg[0] != '{') {
        char pattern[text_cap - suffix_chars - wrapper_chars];
        copy_text(pattern, sizeof pattern, arg);
        format_text(text, sizeof text, "{%s} ", pattern);
    } else {
        copy_text(text, sizeof text - suffix_chars, arg);
    }
    append_text(text, sizeof text, " .");
    cmd_substitute(text, session);
    return session;
}

session_record* cmd_statline(const char* arg, session_record* session) {
    std::string text;
    for (const char* p = arg; *p != '\0' && text.size() < status_text_cap - 1; ++p)
        if (*p != '\r' && *p != '\n') text += *p;
    copy_text(screen.status_text, sizeof screen.status_text, text.c_str());
    if (session != nullptr && session == active_session) redraw_status_line();
    return session;
}
