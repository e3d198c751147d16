#include "expand/substitute.h"
// Fills in %N / $N from the argument slots, $name from the variable list and ${path} from
// the session's game data, counting
// brace depth so that a reference is replaced only at the depth its number of signs names.
// Results are cut at line_max_chars; the source may be the destination. Each reference
// filled in notes what it read (base/inputs.h), so that a result kept for later is known to
// depend on it.

#include <cctype>
#include <cstring>

#include "base/inputs.h"
#include "base/settings.h"
#include "base/text.h"
#include "expand/slots.h"
#include "gamedata/gamedata.h"
#include "lists/list.h"
#include "session/session.h"

namespace {

// A bounded writer over a working buffer: characters past line_max_chars are dropped.
struct text_out {
    char buf[text_cap];
    std::size_t len = 0;

    void put(char c) {
        if (len < line_max_chars) buf[len++] = c;
    }
    void put(const char* text, std::size_t n) {
        if (n > line_max_chars - len) n = line_max_chars - len;
        std::memcpy(buf + len, text, n);
        len += n;
    }
    // Puts the character at p and the run of ordinary characters behind it (up to one of
    // the signs); returns where that run ends.
    const char* put_run(const char* p, const char* signs) {
        std::size_t n = 1 + std::strcspn(p + 1, signs);
        put(p, n);
        return p + n;
    }
    void finish(char* dst) {
        buf[len] = '\0';
        std::memcpy(dst, buf, len + 1);
    }
};

}  // namespace

static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

static std::size_t run_length(const char* at, char sign) {
    std::size_t k = 0;
    while (at[k] == sign) ++k;
    return k;
}

// Copies a text that holds nothing to substitute, cut as the writer cuts; false (and
// nothing written) when the text holds one of the signs.
static bool copy_if_none_of(const char* src, char* dst, const char* signs) {
    std::size_t n = std::strcspn(src, signs);
    if (src[n] != '\0') return false;
    if (n > line_max_chars) n = line_max_chars;
    if (dst != src) std::memmove(dst, src, n);
    dst[n] = '\0';
    return true;
}

// The argument slots as texts to read the references from.
static const char* const argument_slots[10] = {arg_slots[0], arg_slots[1], arg_slots[2], arg_slots[3],
                                               arg_slots[4], arg_slots[5], arg_slots[6], arg_slots[7],
                                               arg_slots[8], arg_slots[9]};

// The argument references of src filled in from slots; reads of the real argument slots
// are noted as inputs.
static void fill_args(const char* src, char* dst, const char* const slots[10], bool argument_inputs) {
    // Without a % or $ there is no reference, and a backslash only matters before a %.
    if (copy_if_none_of(src, dst, "%$")) return;
    text_out out;
    int depth = 0;
    const char* p = src;
    while (*p) {
        if (*p == '%') {
            std::size_t k = run_length(p, '%');
            char c = p[k];
            if (is_digit(c) && static_cast<long>(k) == depth + 1L) {
                if (argument_inputs) note_slot_read(c - '0');
                const char* slot = slots[c - '0'];
                out.put(slot, std::strlen(slot));
            } else {
                out.put(p, k);
                if (!c) break;
                out.put(c);  // taken literally: no depth change, no reference
            }
            p += k + 1;
        } else if (*p == '$') {
            std::size_t k = run_length(p, '$');
            char c = p[k];
            if (is_digit(c) && static_cast<long>(k) == depth + 1L) {
                if (argument_inputs) note_slot_read(c - '0');
                for (const char* s = slots[c - '0']; *s; ++s)
                    if (*s != ';') out.put(*s);
                p += k + 1;
            } else {
                out.put(p, k);  // may be a variable reference for the next step
                p += k;
            }
        } else if (*p == '{' || *p == '}') {
            depth += *p == '{' ? 1 : -1;
            out.put(*p++);
        } else if (*p == '\\' && depth == 0) {
            std::size_t k = run_length(p, '\\');
            if (p[k] == '%') {
                // The last backslash gives way to the %, and the character behind it
                // goes through unexamined.
                out.put(p, k - 1);
                out.put('%');
                p += k + 1;
                if (!*p) break;
                out.put(*p++);
            } else {
                out.put(p, k);
                p += k;
            }
        } else {
            p = out.put_run(p, "%${}\\");
        }
    }
    out.finish(dst);
}

void substitute_args(const char* src, char* dst) { fill_args(src, dst, argument_slots, true); }

void substitute_args(const char* src, char* dst, const char* const slots[10]) { fill_args(src, dst, slots, false); }

// True when the output so far ends where the parser would begin a command word: at its start,
// or after a ; or { (blanks and quotes in between), neither escaped.
static bool at_word_start(const text_out& out) {
    std::size_t i = out.len;
    while (i > 0 && (out.buf[i - 1] == ' ' || out.buf[i - 1] == '\t' || out.buf[i - 1] == '"')) --i;
    if (i == 0) return true;
    char c = out.buf[i - 1];
    if (c != ';' && c != '{') return false;
    std::size_t slashes = 0;
    while (i - 1 > slashes && out.buf[i - 2 - slashes] == '\\') ++slashes;
    return slashes % 2 == 0;
}

// Puts a game-data value: line ends and NULs become blanks (a line never holds one), and into
// commands it goes as action captures do, with \ ; { } " and $ (and a letter behind a $)
// escaped and a command character that would begin a word made plain text.
static void put_game_value(text_out& out, const std::string& value, substitute_use use) {
    bool word_start = use == substitute_use::commands && at_word_start(out);
    char prev = '\0';
    for (char c : value) {
        if (c == '\n' || c == '\r' || c == '\0') c = ' ';
        if (use == substitute_use::commands) {
            bool letter = is_letter(c);
            if (word_start && c == settings.command_char) out.put("\\\\", 2);
            if (c != ' ' && c != '\t') word_start = false;
            if (c == '\\' || c == ';' || c == '{' || c == '}' || c == '"' || c == '$' || (letter && prev == '$'))
                out.put('\\');
        }
        out.put(c);
        prev = c;
    }
}

void substitute_variables(const char* src, char* dst, session_record* session, substitute_use use) {
    // Every rule of this pass begins at a $: a text without one comes out as it is.
    if (copy_if_none_of(src, dst, "$")) return;
    const listhead* variables = session_definitions(kind_variable, session);
    text_out out;
    int depth = 0;
    const char* p = src;
    std::string name;
    std::string value;
    while (*p) {
        if (*p == '$') {
            std::size_t k = run_length(p, '$');
            const char* close = p[k] == '{' ? std::strchr(p + k + 1, '}') : nullptr;
            if (close) {
                // ${path}: a game-data value at its depth; elsewhere the reference stays
                // whole (its braces leave the depth as it was) for a later pass.
                if (static_cast<long>(k) == depth + 1L) {
                    note_input(input_game_data);
                    gamedata_lookup(session ? session->game.get() : nullptr,
                                    std::string_view(p + k + 1, static_cast<std::size_t>(close - p - k - 1)), &value);
                    put_game_value(out, value, use);
                } else {
                    out.put(p, static_cast<std::size_t>(close + 1 - p));
                }
                p = close + 1;
                continue;
            }
            if (is_digit(p[k])) {
                out.put(p, k);
                p += k;
                continue;
            }
            std::size_t n = 0;
            while (is_letter(p[k + n])) ++n;
            // The whole run of letters is the name, however long it is.
            name.assign(p + k, n);
            const list_entry* found = nullptr;
            // A name looked for is read, also when no variable has it: defining one changes the result.
            if (static_cast<long>(k) == depth + 1L) note_input(input_variable);
            if (static_cast<long>(k) == depth + 1L && variables) found = list_find(variables, name.c_str());
            if (found) out.put(found->value.c_str(), found->value.size());
            else out.put(p, k + n);
            p += k + n;
        } else if (*p == '{' || *p == '}') {
            depth += *p == '{' ? 1 : -1;
            out.put(*p++);
        } else if (*p == '\\' && p[1] == '$' && depth == 0) {
            out.put('$');
            p += 2;
            while (is_letter(*p)) out.put(*p++);
        } else {
            p = out.put_run(p, "${}\\");
        }
    }
    out.finish(dst);
}

void substitute_args_and_variables(const char* src, char* dst, session_record* session, substitute_use use) {
    if (copy_if_none_of(src, dst, "%$")) return;   // neither step would change it
    // Both steps may write over their source.
    substitute_args(src, dst);
    substitute_variables(dst, dst, session, use);
}
