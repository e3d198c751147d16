#include "triggers/actions.h"
// Firing actions: the first matching action of a session runs its commands, with the
// captures of a server line inserted as text only. Commands reach the parser through
// run_input_line; lists and variables are read only.

#include <cstring>

#include "session/interpreter.h"
#include "expand/slots.h"
#include "expand/substitute.h"
#include "base/inputs.h"
#include "base/settings.h"
#include "base/text.h"
#include "base/utf8.h"
#include "lists/list.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/matcher.h"
#include "triggers/prefilter.h"
#include "triggers/regex.h"

// Types of this file only.
namespace {

struct actions_state {
    std::size_t fired = 0;    // actions run so far
    int nesting = 0;          // actions whose commands are running right now
    bool nesting_stopped = false;
};
}  // namespace

static actions_state state;

static constexpr const char* action_nesting_message = "#ACTION NESTING TOO DEEP - STOPPED.";
// A line that begins with this switches the echo of typed text off for one line.
static constexpr char password_prompt[] = "Password:";

// Placeholders that stand for the captures while a server line's commands are expanded:
// "\n;N\n" for slot N. A $N reference drops the ; so it arrives as "\nN\n". Lines never
// hold a line feed, so these cannot come from the line or from what the user typed.
static const char* const capture_placeholders[10] = {"\n;0\n", "\n;1\n", "\n;2\n", "\n;3\n", "\n;4\n",
                                                     "\n;5\n", "\n;6\n", "\n;7\n", "\n;8\n", "\n;9\n"};

namespace {

// Follows the parser over the commands being built (the word scanner, then the argument
// scanner up to a ; outside braces), to know where a command word is about to begin.
struct command_tracker {
    bool in_word = true;      // scanning a command word, else its argument text
    bool word_start = true;   // nothing of the word taken yet (blanks and quotes only)
    bool quoting = false;
    bool escaped = false;
    int depth = 0;

    void feed(char c) {
        if (escaped) {
            escaped = false;
            word_start = false;
            return;
        }
        if (c == '\\') {
            escaped = true;
            return;
        }
        if (in_word) {
            if (c == '"') {
                quoting = !quoting;
            } else if (c == ';' && !quoting) {
                word_start = true;
            } else if (word_start && !quoting && is_white_space(c)) {
                // leading white space is skipped before the word
            } else if (c == ' ' && !quoting) {
                in_word = false;
                depth = 0;
            } else {
                word_start = false;
            }
            return;
        }
        if (c == '{') ++depth;
        else if (c == '}') --depth;
        else if (c == ';' && depth <= 0) {
            in_word = true;
            word_start = true;
            quoting = false;
        }
    }
    // The next character would be the first of a command word.
    bool at_word_start() const { return in_word && word_start && !escaped; }
};

// Collects a text of any length into a working buffer: it keeps what copy_text would keep
// of the whole text, plus the few bytes behind the cut that its UTF-8 check reads.
struct capped_text {
    char buf[text_cap + 4];
    std::size_t kept = 0;

    void put(char c) {
        if (kept < sizeof buf) buf[kept++] = c;
    }
    void put(const char* text, std::size_t n) {
        if (n > sizeof buf - kept) n = sizeof buf - kept;
        std::memcpy(buf + kept, text, n);
        kept += n;
    }
    // Puts c in front of what is kept (the last byte falls off a full buffer).
    void put_front(char c) {
        if (kept == sizeof buf) --kept;
        std::memmove(buf + 1, buf, kept);
        buf[0] = c;
        ++kept;
    }
    // Copies the text to dst (text_cap bytes), cut as copy_text cuts.
    void finish(char* dst) const {
        std::size_t len = kept < text_cap ? kept : utf8_safe_cut(buf, kept, line_max_chars);
        std::memcpy(dst, buf, len);
        dst[len] = '\0';
    }
};

}  // namespace

static inline void append_tracked(capped_text& out, command_tracker& tracker, char c) {
    out.put(c);
    tracker.feed(c);
}

// Appends a captured text so that the parser reads every character as text: \ ; { } and "
// get an escape, and so do $ and a letter right after a $, which breaks variable names.
// A command character that would begin a command word gets an escaped backslash in front,
// so the word reaches the server as \# text instead of running as a client command.
static void append_protected(capped_text& out, command_tracker& tracker, const char* text, bool drop_semicolons) {
    // In argument text only the escape, brace and ; characters move the tracker; a capture
    // without any of them (the usual one) goes in as it is.
    if (!tracker.in_word && !tracker.escaped) {
        std::size_t n = std::strcspn(text, "\\;{}\"$");
        if (text[n] == '\0') {
            out.put(text, n);
            return;
        }
    }
    char prev = '\0';
    for (; *text; ++text) {
        char c = *text;
        if (drop_semicolons && c == ';') continue;
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (c == settings.command_char && tracker.at_word_start()) {
            append_tracked(out, tracker, '\\');
            append_tracked(out, tracker, '\\');
        }
        if (c == '\\' || c == ';' || c == '{' || c == '}' || c == '"' || c == '$' || (letter && prev == '$'))
            append_tracked(out, tracker, '\\');
        append_tracked(out, tracker, c);
        prev = c;
    }
}

static void append_plain(capped_text& out, const char* text, bool drop_semicolons) {
    for (; *text; ++text)
        if (!drop_semicolons || *text != ';') out.put(*text);
}

// What the reference and variable passes make of a value without $, braces or escapes:
// a single % before a digit is a capture (its placeholder goes in), a longer run of % is
// text, and so is the character behind a run that names nothing. False, and nothing
// written, for any other value, and for one so long that the passes would cut it.
static bool mark_simple_references(const char* value, char* expanded) {
    std::size_t n = std::strcspn(value, "$\\{}\n");
    // Each %N grows by two bytes: half a buffer can never reach the cut.
    if (value[n] != '\0' || n > line_max_chars / 2) return false;
    char* out = expanded;
    for (const char* p = value; *p;) {
        if (*p != '%') {
            *out++ = *p++;
            continue;
        }
        std::size_t k = 1;
        while (p[k] == '%') ++k;
        char c = p[k];
        if (k == 1 && c >= '0' && c <= '9') {
            std::memcpy(out, capture_placeholders[c - '0'], 4);
            out += 4;
        } else {
            std::memcpy(out, p, k);
            out += k;
            if (c == '\0') break;
            *out++ = c;
        }
        p += k + 1;
    }
    *out = '\0';
    return true;
}

// Expands an action's commands for a server line: the user's own text keeps its meaning,
// the captured pieces are inserted as text. commands gets the line for the parser, shown
// (unless null: nothing will show it) the same with the captures as they came.
void expand_server_commands(const char* value, session_record* session, char* commands, char* shown) {
    // Without a reference (or a stray line feed, which the expansion drops) the commands
    // are the value itself, cut to a working buffer.
    std::size_t n = std::strcspn(value, "%$\n");
    if (value[n] == '\0') {
        if (n > line_max_chars) n = line_max_chars;
        std::memcpy(commands, value, n);
        commands[n] = '\0';
        if (shown) std::memcpy(shown, commands, n + 1);
        return;
    }
    char expanded[text_cap];
    if (!mark_simple_references(value, expanded)) {
        substitute_args(value, expanded, capture_placeholders);
        substitute_variables(expanded, expanded, session, substitute_use::commands);
    }
    std::size_t before_placeholder = std::strcspn(expanded, "\n");
    if (expanded[before_placeholder] == '\0') {
        // No capture goes into these commands: they are the user's text as it stands (an
        // escape at the start marks a raw line, which needs no blank in front).
        std::memcpy(commands, expanded, before_placeholder + 1);
        if (shown) std::memcpy(shown, expanded, before_placeholder + 1);
        return;
    }

    // A raw or verbatim line is sent without parsing: the captures go in as they are.
    bool raw = expanded[0] == '\\' || (settings.verbatim_mode && session);
    capped_text out, plain;
    command_tracker tracker;
    for (const char* p = expanded; *p;) {
        if (p[0] == '\n') {
            bool with_semicolon = p[1] == ';';
            const char* d = p + (with_semicolon ? 2 : 1);
            if (*d >= '0' && *d <= '9' && d[1] == '\n') {
                note_slot_read(*d - '0');
                const char* text = arg_slots[*d - '0'];
                if (raw) append_plain(out, text, !with_semicolon);
                else append_protected(out, tracker, text, !with_semicolon);
                if (shown) append_plain(plain, text, !with_semicolon);
                p = d + 2;
                continue;
            }
            // A placeholder cut short at the end of the buffer: none of its pieces is text.
            if (d[0] == '\0' || (d[0] >= '0' && d[0] <= '9' && d[1] == '\0')) break;
            ++p;
            continue;
        }
        append_tracked(out, tracker, *p);
        if (shown) plain.put(*p);
        ++p;
    }
    // An escape at the very start would read as the raw-send prefix; a blank in front is skipped.
    if (!raw && out.kept > 0 && out.buf[0] == '\\') out.put_front(' ');
    out.finish(commands);
    if (shown) plain.finish(shown);
}

std::size_t actions_fired() { return state.fired; }

bool is_password_prompt(const char* line) {
    return line[0] == password_prompt[0] && std::strncmp(line, password_prompt, sizeof password_prompt - 1) == 0;
}

bool actions_allowed() {
    if (state.nesting_stopped) return false;
    if (state.nesting >= action_nesting_max) {
        state.nesting_stopped = true;   // the rest of this chain fires nothing more
        show_line(action_nesting_message, nullptr);
        return false;
    }
    return true;
}

const list_entry* match_action(const char* line, session_record* session) {
    // The password prompt: a plain prefix, so no pattern is matched for it.
    if (is_password_prompt(line) && session == active_session) settings.input_echo = 0;
    return prefilter_first_match(session_definitions(kind_action, session), line, session);
}

void fire_action(const list_entry* action, session_record* session, line_source source) {
    ++state.fired;
    // The commands may delete the action, so work from copies.
    bool announced = settings.message_switches[kind_action] && settings.output_echo && session == active_session;
    char commands[text_cap];
    char shown[text_cap];
    const char* announcement = commands;   // a client line's commands are shown as they run
    if (source == line_source::server) {
        expand_server_commands(action->value.c_str(), session, commands, announced ? shown : nullptr);
        announcement = shown;
    } else {
        commands[0] = '\0';
        substitute_args_and_variables(action->value.c_str(), commands, session, substitute_use::commands);
    }
    if (announced) {
        char message[text_cap];
        format_text(message, sizeof message, "[ACTION: %s]", announcement);
        show_line(message, active_session);
    }
    ++state.nesting;
    run_commands(commands, session);
    --state.nesting;
    if (state.nesting == 0) state.nesting_stopped = false;
}

void trigger_actions(const char* line, session_record* session, line_source source) {
    if (!actions_allowed()) return;
    if (const list_entry* action = match_action(line, session)) fire_action(action, session, source);
}

void reset_actions() {
    state = actions_state{};
    reset_matcher();
    reset_prefilter();
    reset_regex_cache();
}
