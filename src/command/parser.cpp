// The input line parser: raw sends, verbatim mode, the ; loop, alias expansion and
// speedwalk, and send_command. Client commands go to the dispatcher; what a line does to
// the lists, the path and the log is left to the modules that own them.
#include "command/parser.h"

#include <cstring>
#include <string>

#include "aids/path.h"
#include "commands/toggles.h"
#include "command/dispatch.h"
#include "command/scan.h"
#include "expand/slots.h"
#include "command/speedwalk.h"
#include "expand/substitute.h"
#include "console/screen.h"
#include "base/settings.h"
#include "files/log.h"
#include "lists/list.h"
#include "net/connection.h"
#include "session/session.h"
#include "triggers/messages.h"


namespace {
struct parser_state {
    int depth = 0;           // run_input_line levels now running
    long calls = 0;          // run_input_line entries since the outermost level began
    bool abandoned = false;  // a limit was hit: every level returns at once
    const char* abandoned_by = nullptr;  // the message of the last limit hit
};
parser_state parser;
}  // namespace

static void show_no_session() {
    char message[text_cap];
    format_text(message, sizeof message, "#NO SESSION ACTIVE. USE THE %cSESSION-COMMAND TO START ONE.",
                settings.command_char);
    show_message(message, nullptr);
    redraw_status_line();
}

// Slot 0 gets the whole argument text, slots 1 to 9 its blank-separated words; exactly one
// blank is stepped over after a word, so two blanks in a row give an empty word.
static void fill_alias_slots(const char* args) {
    copy_text(arg_slots[0], text_cap, args);
    const char* pos = args;
    for (int slot = 1; slot < 10; ++slot) {
        const char* end = std::strchr(pos, ' ');
        if (end == nullptr) end = pos + std::strlen(pos);
        copy_text(arg_slots[slot], text_cap, std::string(pos, end).c_str());
        pos = *end == ' ' ? end + 1 : end;
    }
}

// One alias call: the slots, the expanded body (with the arguments behind it when nothing
// in the body referred to them), and the expansion parsed as a line of its own.
static session_record* run_alias(const list_entry* alias, const char* args, session_record* current) {
    fill_alias_slots(args);
    char body[text_cap];
    substitute_args_and_variables(alias->value.c_str(), body, current, substitute_use::commands);
    if (alias->value == body && args[0] != '\0') {
        append_text(body, sizeof body, " ");
        append_text(body, sizeof body, args);
    }
    return run_input_line(body, current);
}

// One command of a line: a client command, an alias, a walk, or text for the server.
static session_record* run_command(const char* word, const char* args, session_record* current) {
    if (word[0] == settings.command_char) return dispatch_command(word + 1, args, current);
    const listhead* aliases = session_definitions(kind_alias, current);
    const list_entry* alias = aliases != nullptr ? list_find_word(aliases, word) : nullptr;
    if (alias != nullptr) return run_alias(alias, args, current);
    if (settings.speedwalk_on && args[0] == '\0' && is_walk_string(word)) {
        walk_directions(word, current);
        return current;
    }
    // The command text never begins with a blank and holds a ; only inside braces, so
    // taking the rest changes it only where it removes escapes.
    char unescaped[text_cap];
    if (std::strchr(args, '\\')) {
        get_rest(args, unescaped);
        args = unescaped;
    }
    send_command(word, args, current);
    return current;
}

// The ; loop over a line whose variables are already filled in.
static session_record* run_commands(const char* line, session_record* current) {
    char word[text_cap];
    char args[text_cap];
    const char* pos = line;
    do {
        const char* start = pos;
        if (*pos == ';') ++pos;
        pos = get_word(pos, word);
        pos = get_command_text(pos, args);
        current = run_command(word, args, current);
        if (parser.abandoned || pos == start) break;
    } while (*pos != '\0');
    return current;
}

// A line (len bytes) without a ; quote, escape or brace is one command: the word up to the
// first blank, and behind the blanks there the rest as it stands, as the scanners take it.
static session_record* run_plain_command(const char* line, std::size_t len, session_record* current) {
    const char* start = skip_spaces(line);
    const char* end = line + len;
    const char* blank = static_cast<const char*>(std::memchr(start, ' ', static_cast<std::size_t>(end - start)));
    if (blank == nullptr) blank = end;
    char word[text_cap];
    std::size_t word_len = static_cast<std::size_t>(blank - start);
    std::memcpy(word, start, word_len);
    word[word_len] = '\0';
    return run_command(word, skip_spaces(blank), current);
}

static session_record* run_line_steps(const char* line, session_record* current) {
    // The password rule's echo switch comes back after one line, unless the server echoes.
    if (!settings.input_echo && current == active_session &&
        !(current != nullptr && telnet_server_echoes(current->telnet)))
        settings.input_echo = 1;

    if (line[0] == '\0') {
        if (current != nullptr)
            write_to_mud("", current);
        else
            send_command("", "", nullptr);
        return current;
    }
    // Before the verbatim test, so that the same line switches the mode off again.
    if (line[0] == settings.command_char && is_prefix_of(line + 1, "verbatim")) {
        toggle_verbatim();
        return current;
    }
    if (settings.verbatim_mode && current != nullptr) {
        write_to_mud(line, current);
        return current;
    }
    if (line[0] == '\\') {
        if (current != nullptr)
            write_to_mud(line + 1, current);
        else
            show_no_session();
        return current;
    }

    // A line that fits a working buffer and holds no $ is what the variable pass would make
    // of it; without the characters of the other rules either, it is one plain command.
    std::size_t before_rule = std::strcspn(line, "$;\"\\{}");
    if (line[before_rule] == '\0' && before_rule <= line_max_chars)
        return run_plain_command(line, before_rule, current);
    std::size_t before_sign = before_rule + std::strcspn(line + before_rule, "$");
    if (line[before_sign] == '\0' && before_sign <= line_max_chars) return run_commands(line, current);
    char expanded[text_cap];
    substitute_variables(line, expanded, current, substitute_use::commands);
    if (expanded[0] == '\0') return current;
    return run_commands(expanded, current);
}

// Gives up the line being run: every level returns at once, and the message is shown once.
static session_record* abandon_line(const char* message, session_record* current) {
    parser.abandoned = true;
    parser.abandoned_by = message;
    show_message(message, nullptr);
    redraw_status_line();
    return current;
}

session_record* run_input_line(const char* line, session_record* current) {
    if (parser.abandoned) return current;
    if (parser.depth >= input_nesting_max) return abandon_line(nesting_message, current);
    if (++parser.calls > input_line_calls_max) return abandon_line(line_budget_message, current);
    ++parser.depth;
    session_record* result = run_line_steps(line, current);
    if (--parser.depth == 0) {
        parser.abandoned = false;
        parser.calls = 0;
    }
    return result;
}

session_record* run_input_line_alone(const char* line, session_record* current, const char** stopped) {
    *stopped = nullptr;
    if (parser.abandoned) return current;
    const long calls_before = parser.calls;
    parser.calls = 0;
    parser.abandoned_by = nullptr;
    session_record* result = run_input_line(line, current);
    // (At the outermost level run_input_line has already lowered the flag; the message stays.)
    *stopped = parser.abandoned_by;
    // Back to the budget of the line that runs this one, which goes on.
    parser.abandoned = false;
    parser.abandoned_by = nullptr;
    parser.calls = parser.depth > 0 ? calls_before : 0;
    return result;
}

void send_command(const char* command, const char* arguments, session_record* session) {
    if (session == nullptr) {
        show_no_session();
        return;
    }
    record_path_move(command, session);
    char line[text_cap];
    std::size_t command_len = std::strlen(command);
    std::size_t arguments_len = std::strlen(arguments);
    std::size_t len = command_len;
    if (command_len + 1 + arguments_len < sizeof line) {
        // The usual short command: joined without measuring the texts again.
        std::memcpy(line, command, command_len);
        if (arguments_len > 0) {
            line[len++] = ' ';
            std::memcpy(line + len, arguments, arguments_len);
            len += arguments_len;
        }
        line[len] = '\0';
    } else {
        copy_text(line, sizeof line, command);
        if (arguments[0] != '\0') {
            append_text(line, sizeof line, " ");
            append_text(line, sizeof line, arguments);
        }
        len = std::strlen(line);
    }
    write_to_mud(line, len, session);
    log_sent_line(session, line);
}

bool input_line_abandoned() { return parser.abandoned; }

void reset_parser() {
    for (auto& slot : arg_slots) slot[0] = '\0';
    parser = parser_state{};
}
