// The dispatcher: a session name first, then a repeat count, then the keyword table in its
// fixed order (the order decides where an abbreviation goes). The handlers are in
// commands/.
#include "command/dispatch.h"

#include <cctype>
#include <cstring>
#include <string>

#include "command/arguments.h"
#include "commands/files.h"
#include "commands/history.h"
#include "commands/paths.h"
#include "commands/scrollback.h"
#include "commands/sessions.h"
#include "commands/small_commands.h"
#include "commands/ticker.h"
#include "commands/toggles.h"
#include "commands/definitions.h"
#include "commands/expressions.h"
#include "command/parser.h"
#include "command/scan.h"
#include "command/sessions.h"
#include "commands/hooks.h"
#include "commands/keys.h"
#include "commands/timers.h"
#include "commands/display.h"
#include "commands/reconnect.h"
#include "commands/gamedata.h"
#include "commands/reader.h"
#include "console/screen.h"
#include "base/text.h"
#include "command/command_file.h"
#include "commands/help.h"
#include "files/log.h"
#include "session/session.h"
#include "triggers/messages.h"

// One row a keyword, in the order that decides abbreviations; a row names only what
// differs from the usual handler (the argument text and the session, its result unused).
const command_entry command_table[command_count] = {
    {.keyword = "action", .handler = cmd_action},
    {.keyword = "alias", .handler = cmd_alias},
    {.keyword = "all", .handler = cmd_all, .result_used = true},
    {.keyword = "antisubstitute", .handler = cmd_antisubstitute},
    {.keyword = "bell", .handler = cmd_bell, .text = handler_text::empty},
    {.keyword = "boss", .handler = cmd_boss, .text = handler_text::empty},
    {.keyword = "char", .handler = cmd_char, .gets_session = false},
    {.keyword = "echo", .handler = cmd_echo},
    {.keyword = "end", .handler = cmd_end, .text = handler_text::typed_word},
    {.keyword = "help", .handler = cmd_help, .gets_session = false},
    {.keyword = "highlight", .handler = cmd_highlight},
    {.keyword = "history", .handler = cmd_history, .text = handler_text::empty},
    {.keyword = "if", .handler = cmd_if},
    {.keyword = "ignore", .handler = cmd_ignore, .text = handler_text::empty},
    {.keyword = "log", .handler = cmd_log},
    {.keyword = "loop", .handler = cmd_loop},
    {.keyword = "nop", .handler = cmd_nop, .text = handler_text::empty, .gets_session = false},
    {.keyword = "map", .handler = cmd_map},
    {.keyword = "math", .handler = cmd_math},
    {.keyword = "mark", .handler = cmd_mark, .text = handler_text::empty},
    {.keyword = "message", .handler = cmd_message},
    {.keyword = "path", .handler = cmd_path, .text = handler_text::empty},
    {.keyword = "presub", .handler = cmd_presub, .text = handler_text::empty},
    {.keyword = "redraw", .handler = cmd_redraw, .text = handler_text::empty, .gets_session = false},
    {.keyword = "return", .handler = cmd_return, .text = handler_text::empty},
    {.keyword = "read", .handler = cmd_read, .result_used = true},
    {.keyword = "savepath", .handler = cmd_savepath},
    {.keyword = "session", .handler = cmd_session, .result_used = true},
    {.keyword = "showme", .handler = cmd_showme},
    {.keyword = "snoop", .handler = cmd_snoop},
    {.keyword = "speedwalk", .handler = cmd_speedwalk, .text = handler_text::empty},
    {.keyword = "statline", .handler = cmd_statline},
    {.keyword = "substitute", .handler = cmd_substitute},
    {.keyword = "gag", .handler = cmd_gag},
    {.keyword = "system", .handler = cmd_system},
    {.keyword = "tick", .handler = cmd_tick, .text = handler_text::empty},
    {.keyword = "tickoff", .handler = cmd_tickoff, .text = handler_text::empty},
    {.keyword = "tickon", .handler = cmd_tickon, .text = handler_text::empty},
    {.keyword = "tickset", .handler = cmd_tickset, .text = handler_text::empty},
    {.keyword = "ticksize", .handler = cmd_ticksize},
    {.keyword = "togglesubs", .handler = cmd_togglesubs, .text = handler_text::empty},
    {.keyword = "unaction", .handler = cmd_unaction},
    {.keyword = "unalias", .handler = cmd_unalias},
    {.keyword = "unantisubstitute", .handler = cmd_unantisubstitute},
    {.keyword = "unhighlight", .handler = cmd_unhighlight},
    {.keyword = "unsubstitute", .handler = cmd_unsubstitute},
    {.keyword = "ungag", .handler = cmd_unsubstitute},
    {.keyword = "unpath", .handler = cmd_unpath, .text = handler_text::empty},
    {.keyword = "variable", .handler = cmd_variable},
    {.keyword = "version", .handler = cmd_version, .text = handler_text::empty, .gets_session = false},
    {.keyword = "unvariable", .handler = cmd_unvariable},
    {.keyword = "wizlist", .handler = cmd_wizlist, .text = handler_text::empty},
    {.keyword = "write", .handler = cmd_write, .result_used = true},
    {.keyword = "writesession", .handler = cmd_writesession, .result_used = true},
    {.keyword = "zap", .handler = cmd_zap, .text = handler_text::empty, .result_used = true},
    {.keyword = "ansi", .handler = cmd_ansi, .text = handler_text::empty},
    {.keyword = "charset", .handler = cmd_charset},
    {.keyword = "scrollback", .handler = cmd_scrollback},
    {.keyword = "search", .handler = cmd_search},
    {.keyword = "after", .handler = cmd_after},
    {.keyword = "timer", .handler = cmd_timer},
    {.keyword = "untimer", .handler = cmd_untimer},
    {.keyword = "hook", .handler = cmd_hook},
    {.keyword = "unhook", .handler = cmd_unhook},
    {.keyword = "promptwait", .handler = cmd_promptwait},
    {.keyword = "reconnect", .handler = cmd_reconnect, .result_used = true},
    {.keyword = "autoreconnect", .handler = cmd_autoreconnect},
    {.keyword = "gmcp", .handler = cmd_gmcp},
    {.keyword = "msdp", .handler = cmd_msdp},
    {.keyword = "mssp", .handler = cmd_mssp},
    {.keyword = "reader", .handler = cmd_reader, .text = handler_text::empty},
    {.keyword = "status", .handler = cmd_status},
    {.keyword = "wrap", .handler = cmd_wrap},
    {.keyword = "bind", .handler = cmd_bind},
    {.keyword = "unbind", .handler = cmd_unbind},
    {.keyword = "logtime", .handler = cmd_logtime},
    {.keyword = "links", .handler = cmd_links},
};

static void show_for(const char* text, session_record* session) {
    show_message(text, session);
    redraw_status_line();
}

// The leading digits of typed as a count, held at repeat_count_max so that no run of
// digits can overflow.
static long leading_count(const char* typed) {
    // The cap is tested after each digit, so count is at most 10000 when it is multiplied and no
    // step goes above 100009, which fits any long. 25000 passes 2500, reaches 25000 and comes back
    // as 10000; 3x stops at the x and gives 3.
    long count = 0;
    for (const char* p = typed; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        count = count * 10 + (*p - '0');
        if (count > repeat_count_max) return repeat_count_max;
    }
    return count;
}

// Each turn runs in the session the turn before returned, so a switch made inside the text carries
// on to the next turn and to the caller. Nesting multiplies: #3 {#4 {north}} runs north 12 times,
// all of it counted against the parser's limits.
static session_record* run_repeat(long count, const char* args, session_record* session) {
    if (count <= 0) {
        show_for("#YEAH RIGHT! GO REPEAT THAT YOURSELF DUDE.", session);
        return session;
    }
    // args is const, so the braces are taken off in a local copy, once, and each turn runs the
    // same text.
    char text[text_cap];
    copy_text(text, sizeof text, args);
    take_braced_arg(text, text, 1);
    // Once a limit has abandoned the line, run_input_line does nothing until the outermost level
    // has ended, so the test spares the remaining turns.
    for (long i = 0; i < count && !input_line_abandoned(); ++i) session = run_input_line(text, session);
    return session;
}

// typed_word hands over the word as it was typed, abbreviation and all: for #en the handler of end
// sees en, not end. Rows marked empty drop whatever stood behind the keyword.
static const char* text_for(const command_entry& entry, const char* typed, const char* args) {
    switch (entry.text) {
    case handler_text::argument: return args;
    case handler_text::typed_word: return typed;
    case handler_text::empty: return "";
    }
    return "";
}

// Tries the readings of typed in turn and stops at the first that fits; the result is the session
// the rest of the line runs in. That can be a record ended meanwhile, which dispatch_command then
// replaces.
static session_record* dispatch_steps(const char* typed, const char* args, session_record* session) {
    // Session names come before every keyword, so a session can hide a command word.
    for (session_record* named = session_list; named != nullptr; named = named->next) {
        // The whole name has to match, while a keyword may be shortened. With a session called 3,
        // #3 goes to it and not to the repeat count.
        if (named->name != typed) continue;
        // With text behind the name only that text runs in the named session: after #foo look the
        // result of run_input_line is dropped and the caller stays where it was.
        if (args[0] != '\0') {
            char text[text_cap];
            copy_text(text, sizeof text, args);
            get_rest(text, text);
            run_input_line(text, named);
            return session;
        }
        // A bare name switches: active_session moves, and returning named makes the rest of the
        // line follow, so in #foo;look the look already runs in foo.
        active_session = named;
        char message[text_cap];
        format_text(message, sizeof message, "#SESSION '%s' ACTIVATED.", named->name.c_str());
        show_for(message, named);
        return named;
    }

    if (std::isdigit(static_cast<unsigned char>(typed[0]))) return run_repeat(leading_count(typed), args, session);

    // The first row that typed abbreviates wins: t means tick, re means redraw, rea means read
    // rather than reader. A new row at the end leaves those meanings alone, one further up can
    // take them over. command_count must match the rows, since a row too few leaves a null keyword
    // for this loop to compare.
    for (const command_entry& entry : command_table) {
        if (!is_prefix_of(typed, entry.keyword)) continue;
        session_record* result = entry.handler(text_for(entry, typed, args), entry.gets_session ? session : nullptr);
        // Without result_used the handler's return value is ignored and the caller's session
        // stands; session, read and zap are among the rows that can move the caller to another
        // one.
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
    // The watch has to begin before the steps, while session is still alive: afterwards the
    // pointer alone cannot tell a live record from an ended one.
    session_watch_begin(watch, session);
    session_record* result = dispatch_steps(typed, args, session);
    session_watch_end(watch);
    // Only a result equal to the ended session is replaced; a handler that handed back another
    // session keeps its choice. The pointers are compared, not followed. With no session left
    // session_list is null, and so is the result.
    if (watch.gone && result == session) result = session_list;
    return result;
}
