#include "command/substitute.h"
// Fills in %N / $N from the argument slots and $name from the variable list, counting
// brace depth so that a reference is replaced only at the depth its number of signs names.
// Results are cut at line_max_chars; the source may be the destination. Each reference
// filled in notes what it read (base/inputs.h), so that a result kept for later is known to
// depend on it.

#include <cctype>
#include <cstring>

#include "command/parser.h"
#include "base/inputs.h"
#include "base/text.h"
#include "lists/list.h"
#include "net/session.h"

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

void substitute_variables(const char* src, char* dst, session_record* session) {
    // Every rule of this pass begins at a $: a text without one comes out as it is.
    if (copy_if_none_of(src, dst, "$")) return;
    const listhead* variables = session_definitions(kind_variable, session);
    text_out out;
    int depth = 0;
    const char* p = src;
    std::string name;
    while (*p) {
        if (*p == '$') {
            std::size_t k = run_length(p, '$');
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

void substitute_args_and_variables(const char* src, char* dst, session_record* session) {
    if (copy_if_none_of(src, dst, "%$")) return;   // neither step would change it
    // Both steps may write over their source.
    substitute_args(src, dst);
    substitute_variables(dst, dst, session);
}
