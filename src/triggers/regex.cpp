#include "triggers/regex.h"
// The compiled expressions, kept by their pattern text, and their matching. One match data
// block, one match context (with the limits) and one JIT stack serve every expression: a
// line is matched against one expression at a time.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "session/output.h"
#include "triggers/captures.h"

struct regex_trigger {
    std::string pattern;                 // as typed, slashes included
    pcre2_code* code = nullptr;          // null: it did not compile, and matches nothing
    std::uint32_t groups = 0;            // capturing groups in the expression
    std::string required;                // regex_required_text
    regex_literals literals;             // regex_required_texts
    mutable bool warned = false;         // a match ran out of its limits once
    mutable bool jit_tried = false;      // the JIT has compiled it (or could not)
    mutable bool jit_done = false;       // ... and it did
    ~regex_trigger() { pcre2_code_free(code); }
};

// Types of this file only.
namespace {
struct regex_state {
    std::unordered_map<std::string, std::shared_ptr<regex_trigger>> compiled;
    std::size_t trim_at = 256;   // the cache size at which unused expressions are dropped
    pcre2_match_data* match = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;
};
}  // namespace

static regex_state state;

// The JIT's stack: room for the backtracking of a long line, within a bound.
static constexpr std::size_t jit_stack_start_bytes = 32 * 1024;
static constexpr std::size_t jit_stack_max_bytes = 1024 * 1024;
// Enough pairs for %0-%9; a pattern with more groups still matches, the rest are not kept.
static constexpr std::uint32_t kept_pairs = 10;

bool is_regex_pattern(std::string_view pattern) {
    if (pattern.size() < 2 || pattern[0] != '/') return false;
    if (pattern.back() == '/') return true;
    return pattern.size() >= 3 && pattern.back() == 'i' && pattern[pattern.size() - 2] == '/';
}

// The match data, context and JIT stack, made on the first match; false while there is no
// memory for the first two (no expression matches without its limits).
static bool set_up_matching() {
    if (state.match && state.context) return true;
    if (!state.match) state.match = pcre2_match_data_create(kept_pairs, nullptr);
    if (!state.context) {
        state.context = pcre2_match_context_create(nullptr);
        if (!state.context) return false;
        pcre2_set_match_limit(state.context, regex_match_limit);
        pcre2_set_depth_limit(state.context, regex_depth_limit);
        pcre2_set_heap_limit(state.context, regex_heap_limit_kib);
        // Without a stack of its own the JIT uses 32 KB of the machine stack.
        state.stack = pcre2_jit_stack_create(jit_stack_start_bytes, jit_stack_max_bytes, nullptr);
        if (state.stack) pcre2_jit_stack_assign(state.context, nullptr, state.stack);
    }
    return state.match != nullptr;
}

static std::shared_ptr<regex_trigger> compile(const std::string& pattern, char* error) {
    auto regex = std::make_shared<regex_trigger>();
    regex->pattern = pattern;
    bool caseless = pattern.back() == 'i';
    std::string_view expression(pattern.data() + 1, pattern.size() - (caseless ? 3 : 2));
    // UCP: \w, \d and \b know every script's letters and digits, as the players' names may
    // hold them. Invalid UTF-8 from a server matches nothing rather than failing the match.
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (caseless) options |= PCRE2_CASELESS;
    int code = 0;
    PCRE2_SIZE offset = 0;
    regex->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), options, &code,
                                &offset, nullptr);
    if (!regex->code) {
        if (error) {
            PCRE2_UCHAR reason[256];
            const char* text = reinterpret_cast<const char*>(reason);
            if (pcre2_get_error_message(code, reason, sizeof reason) < 0) text = "unknown error";
            format_text(error, text_cap, "#Invalid regular expression {%s}: %s at offset %zu.", pattern.c_str(), text,
                        static_cast<std::size_t>(offset));
        }
        return regex;
    }
    if (error) error[0] = '\0';
    pcre2_pattern_info(regex->code, PCRE2_INFO_CAPTURECOUNT, &regex->groups);
    regex_literal_alternatives(expression, caseless, regex->literals);
    if (regex->literals.alternatives.size() == 1 && !regex->literals.caseless) regex->required = regex->literals.alternatives[0];
    return regex;
}

std::shared_ptr<const regex_trigger> regex_for(const std::string& pattern, char* error) {
    auto found = state.compiled.find(pattern);
    if (found != state.compiled.end()) {
        const regex_trigger& regex = *found->second;
        if (error && !regex.code) compile(pattern, error);   // the message again, for a refusal
        else if (error) error[0] = '\0';
        return found->second;
    }
    auto regex = compile(pattern, error);
    state.compiled.emplace(pattern, regex);
    return regex;
}

void regex_cache_trim() {
    if (state.compiled.size() < state.trim_at) return;
    std::erase_if(state.compiled, [](const auto& item) { return item.second.use_count() == 1; });
    state.trim_at = std::max<std::size_t>(256, 2 * state.compiled.size());
}

const std::string& regex_required_text(const regex_trigger& regex) { return regex.required; }

const regex_literals& regex_required_texts(const regex_trigger& regex) { return regex.literals; }

// The characters other than its two cases that a caseless expression in UTF mode matches an
// ASCII letter with (the Kelvin sign for k, the long s for s), in UTF-8.
static const char* other_case_partner(char letter) {
    switch (letter | 0x20) {
    case 'k': return "\xe2\x84\xaa";
    case 's': return "\xc5\xbf";
    default: return nullptr;
    }
}

bool regex_caseless_variants(std::string_view piece, std::size_t max_variants, std::vector<std::string>& variants) {
    variants.assign(1, std::string());
    for (char c : piece) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;   // non-ASCII letters fold in many ways
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            for (std::string& v : variants) v += c;
            continue;
        }
        const char* partner = other_case_partner(c);
        const std::size_t ways = partner ? 3 : 2;
        if (variants.size() * ways > max_variants) return false;
        const std::size_t before = variants.size();
        for (std::size_t i = 0; i < before; ++i) {
            if (partner) variants.push_back(variants[i] + partner);
            variants.push_back(variants[i] + static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            variants[i] += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return true;
}

static void warn_runaway(const regex_trigger& regex) {
    if (regex.warned) return;
    regex.warned = true;
    char message[text_cap];
    format_text(message, sizeof message, "#Regular expression {%s} ran out of its match limit; the line does not match.",
                regex.pattern.c_str());
    show_line(message, nullptr);
}

int regex_match(const regex_trigger& regex, const char* line, std::size_t len) {
    captures_begin();
    if (!regex.code || !set_up_matching()) return 0;
    // The JIT compiles an expression when a line first gets this far: most of a large
    // collection is never tried (the prefilter rules it out), and its machine code would
    // cost start-up time and memory for nothing. Where the JIT is not supported the
    // interpreter matches, slower.
    if (!regex.jit_tried) {
        regex.jit_tried = true;
        regex.jit_done = pcre2_jit_compile(regex.code, PCRE2_JIT_COMPLETE) == 0;
    }
    // Compiled code is run directly: the checks pcre2_match makes first are of its arguments,
    // which are the same every line.
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(line);
    int rc = regex.jit_done ? pcre2_jit_match(regex.code, subject, len, 0, 0, state.match, state.context)
                            : pcre2_match(regex.code, subject, len, 0, 0, state.match, state.context);
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    if (rc < 0) {
        // The limits (steps, depth, heap, the JIT stack) are what stops a runaway; any
        // other failure is no match either.
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
            rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY)
            warn_runaway(regex);
        return 0;
    }
    const PCRE2_SIZE* pairs = pcre2_get_ovector_pointer(state.match);
    std::uint32_t count = std::min(regex.groups + 1, kept_pairs);
    for (std::uint32_t d = 0; d < count; ++d) {
        PCRE2_SIZE start = pairs[2 * d], end = pairs[2 * d + 1];
        // An unset group (or one past the pairs filled) gives an empty text. A \K may put
        // the start of the whole match behind its end: then it is empty too.
        if (start == PCRE2_UNSET || d >= static_cast<std::uint32_t>(rc == 0 ? kept_pairs : rc) || end < start)
            captures_set(static_cast<int>(d), 0, 0);
        else
            captures_set(static_cast<int>(d), start, end - start);
    }
    return 1;
}

namespace {
// Reads an expression's top level for the literal text every match holds: the characters
// in sequence outside groups, classes and escapes with a meaning, cut where a quantifier may
// leave one out. Anything it does not understand ends the current run, which only makes
// the key choice poorer; an alternation or an option setting at the top level gives none.
struct literal_reader {
    std::string_view x;
    std::size_t at = 0;
    std::string run;                       // the run being read
    std::size_t last_atom = std::string::npos;   // where the run's last character begins, if it is one
    std::vector<std::string> runs;
    std::vector<std::vector<std::string>> alternatives;   // the runs of each top-level alternative read
    bool caseless = false;                 // a leading (?i) made case not matter
    bool give_up = false;
    // The bodies of the first groups a match must pass through (not left out by a
    // quantifier, not lookarounds): when the top level holds little text, their alternatives
    // may tell instead.
    static constexpr std::size_t groups_kept = 4;
    std::vector<std::string_view> required_groups;

    void end_run() {
        if (!run.empty()) runs.push_back(run);
        run.clear();
        last_atom = std::string::npos;
    }
    void literal(std::size_t from, std::size_t n) {
        last_atom = run.size();
        run.append(x.data() + from, n);
    }
    // The length of the UTF-8 character at i (1 for a stray byte).
    std::size_t char_length(std::size_t i) const {
        unsigned char c = static_cast<unsigned char>(x[i]);
        std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::size_t k = 1;
        while (k < n && i + k < x.size() && (static_cast<unsigned char>(x[i + k]) & 0xC0) == 0x80) ++k;
        return k;
    }
    // Skips a [...] class from its [.
    void skip_class() {
        ++at;
        if (at < x.size() && x[at] == '^') ++at;
        if (at < x.size() && x[at] == ']') ++at;   // a ] first is a member
        while (at < x.size() && x[at] != ']') {
            if (x[at] == '\\' && at + 1 < x.size() && x[at + 1] == 'Q') {
                // A quoted part of the class: a ] in it is a member, not the class's end.
                std::size_t end = x.find("\\E", at + 2);
                at = end == std::string_view::npos ? x.size() : end + 2;
            } else if (x[at] == '\\') at += 2;
            else if (x[at] == '[' && at + 1 < x.size() && x[at + 1] == ':') {
                std::size_t close = x.find(":]", at + 2);
                at = close == std::string_view::npos ? x.size() : close + 2;
            } else ++at;
        }
        ++at;
    }
    // Skips a (...) group from its (, with the groups and classes inside it.
    void skip_group() {
        int depth = 0;
        while (at < x.size()) {
            char c = x[at];
            if (c == '\\') {
                if (at + 1 < x.size() && x[at + 1] == 'Q') {
                    std::size_t end = x.find("\\E", at + 2);
                    at = end == std::string_view::npos ? x.size() : end + 2;
                } else at += 2;
                continue;
            }
            if (c == '[') {
                skip_class();
                continue;
            }
            ++at;
            if (c == '(') ++depth;
            else if (c == ')' && --depth == 0) return;
        }
    }
    // Where the body of the group opening at open begins, for a group whose body a match
    // passes through (capturing, non-capturing, named, atomic, branch reset); npos for any
    // other (lookarounds, comments, verbs, options).
    std::size_t group_body(std::size_t open) const {
        std::string_view g = x.substr(open);
        if (g.size() < 2 || g[1] == '*') return std::string_view::npos;
        if (g[1] != '?') return open + 1;
        if (g.starts_with("(?:") || g.starts_with("(?|") || g.starts_with("(?>")) return open + 3;
        std::size_t name_end = std::string_view::npos;
        if (g.starts_with("(?<") && g.size() > 3 && g[3] != '=' && g[3] != '!') name_end = g.find('>', 3);
        else if (g.starts_with("(?P<")) name_end = g.find('>', 4);
        else if (g.starts_with("(?'")) name_end = g.find('\'', 3);
        return name_end == std::string_view::npos ? std::string_view::npos : open + name_end + 1;
    }
    // True when a quantifier that may leave the last atom out follows at.
    bool optional_follows() {
        if (at >= x.size()) return false;
        if (x[at] == '?' || x[at] == '*') return true;
        unsigned min = 1;
        const std::size_t here = at;
        const bool counted = x[at] == '{' && read_counted(&min);
        at = here;
        return counted && min == 0;
    }
    // Skips an escape that is not a literal character (\d, \b, \p{L}, \x41, \1, \k<n> ...).
    void skip_escape() {
        char e = x[at + 1];
        at += 2;
        auto skip_braced = [&](char open, char close) {
            if (at < x.size() && x[at] == open) {
                std::size_t end = x.find(close, at);
                at = end == std::string_view::npos ? x.size() : end + 1;
                return true;
            }
            return false;
        };
        switch (e) {
        case 'Q': {
            std::size_t end = x.find("\\E", at);
            at = end == std::string_view::npos ? x.size() : end + 2;
            return;
        }
        case 'c': ++at; return;
        case 'x':
            if (!skip_braced('{', '}'))
                for (int k = 0; k < 2 && at < x.size() && std::isxdigit(static_cast<unsigned char>(x[at])); ++k) ++at;
            return;
        case 'p': case 'P': case 'N': case 'o':
            if (!skip_braced('{', '}') && (e == 'p' || e == 'P') && at < x.size()) ++at;
            return;
        case 'g': case 'k':
            if (skip_braced('{', '}') || skip_braced('<', '>') || skip_braced('\'', '\'')) return;
            if (at < x.size() && (x[at] == '-' || x[at] == '+')) ++at;
            while (at < x.size() && std::isdigit(static_cast<unsigned char>(x[at]))) ++at;
            return;
        default:
            if (e >= '0' && e <= '9')
                while (at < x.size() && std::isdigit(static_cast<unsigned char>(x[at]))) ++at;
            return;
        }
    }
    // A quantifier of lowest count min follows the last atom (min 0: it may be left out).
    void quantified(unsigned min) {
        if (min == 0 && last_atom != std::string::npos) run.resize(last_atom);
        end_run();
        if (at < x.size() && (x[at] == '+' || x[at] == '?')) ++at;   // possessive or lazy
    }
    // A counted quantifier at { ({n}, {n,}, {n,m}, and as newer PCRE2 reads them {,m} and
    // blanks inside): true with its lowest count; else the { is literal. Reading a { that
    // an older PCRE2 takes as text as a quantifier only leaves text out of the runs.
    bool read_counted(unsigned* min) {
        std::size_t i = at + 1;
        bool number = false, leading = true;
        unsigned n = 0;
        for (; i < x.size() && x[i] != '}'; ++i) {
            char c = x[i];
            if (c >= '0' && c <= '9') {
                number = true;
                if (leading && n < 100000) n = n * 10 + static_cast<unsigned>(c - '0');
            } else if (c == ',') {
                leading = false;
            } else if (c != ' ') {
                return false;
            }
        }
        if (i >= x.size() || !number) return false;
        at = i + 1;
        *min = n;
        return true;
    }

    // Skips the settings a pattern may start with that leave its text as it reads: the
    // options PCRE2 takes from a leading (*NAME) and a (?i); false at any other verb.
    bool skip_leading_settings() {
        static constexpr std::string_view harmless[] = {
            "(*UTF)", "(*UCP)", "(*NO_AUTO_POSSESS)", "(*NO_DOTSTAR_ANCHOR)", "(*NO_JIT)", "(*NO_START_OPT)",
            "(*NOTEMPTY)", "(*NOTEMPTY_ATSTART)", "(*CR)", "(*LF)", "(*CRLF)", "(*ANYCRLF)", "(*ANY)", "(*NUL)",
            "(*BSR_ANYCRLF)", "(*BSR_UNICODE)"};
        static constexpr std::string_view limits[] = {"(*LIMIT_HEAP=", "(*LIMIT_MATCH=", "(*LIMIT_DEPTH=", "(*LIMIT_RECURSION="};
        for (;;) {
            std::string_view rest = x.substr(at);
            if (rest.starts_with("(?i)")) {
                caseless = true;
                at += 4;
                continue;
            }
            if (!rest.starts_with("(*")) return true;
            bool known = false;
            for (std::string_view verb : harmless)
                if (rest.starts_with(verb)) {
                    at += verb.size();
                    known = true;
                    break;
                }
            for (std::string_view limit : limits) {
                if (known || !rest.starts_with(limit)) continue;
                std::size_t i = limit.size();
                while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) ++i;
                if (i == limit.size() || i >= rest.size() || rest[i] != ')') return false;
                at += i + 1;
                known = true;
            }
            if (!known) return false;
        }
    }
    // The runs read so far are one alternative's.
    void end_alternative() {
        end_run();
        alternatives.push_back(std::move(runs));
        runs.clear();
    }

    void read() {
        if (!skip_leading_settings()) {
            give_up = true;
            return;
        }
        while (at < x.size() && !give_up) {
            char c = x[at];
            switch (c) {
            case '\\':
                if (at + 1 >= x.size()) return;
                if (std::isalnum(static_cast<unsigned char>(x[at + 1]))) {
                    end_run();
                    skip_escape();
                } else {   // an escaped sign or character stands for itself
                    std::size_t n = char_length(at + 1);
                    literal(at + 1, n);
                    at += 1 + n;
                }
                break;
            case '[':
                end_run();
                skip_class();
                break;
            case '(': {
                // (?i), (?x) and the like change how the rest reads: nothing is certain.
                if (at + 2 < x.size() && x[at + 1] == '?' && !std::strchr(":=!<>|#P'", x[at + 2])) {
                    give_up = true;
                    break;
                }
                end_run();
                const std::size_t open = at;
                skip_group();
                const std::size_t body = group_body(open);
                if (required_groups.size() < groups_kept && body != std::string_view::npos && at > body &&
                    x[at - 1] == ')' && !optional_follows())
                    required_groups.push_back(x.substr(body, at - 1 - body));
                break;
            }
            case '|':   // a match holds the text of one alternative or of the other
                end_alternative();
                ++at;
                break;
            case ')':
                give_up = true;
                break;
            case '.': case '^': case '$':
                end_run();
                ++at;
                break;
            case '*': case '?':
                ++at;
                quantified(0);
                break;
            case '+':
                ++at;
                quantified(1);
                break;
            case '{': {
                unsigned min = 0;
                if (read_counted(&min)) quantified(min);
                else {
                    literal(at, 1);
                    ++at;
                }
                break;
            }
            default: {
                std::size_t n = char_length(at);
                literal(at, n);
                at += n;
                break;
            }
            }
        }
        end_alternative();
    }
};
}  // namespace

// The longest run of an alternative.
static std::size_t longest_run(const std::vector<std::string>& runs) {
    std::size_t longest = 0;
    for (const std::string& run : runs) longest = std::max(longest, run.size());
    return longest;
}

// A top level whose longest run is shorter than this is told by a group's alternatives
// where it can be: a key of a byte or two lets nearly every line by.
static constexpr std::size_t short_run_bytes = 3;

// Reads an expression, or the body of a group, for the runs of each alternative; false when
// nothing can be told. A top level of one alternative with little text is told by the
// alternatives of a group every match passes through, where each of those holds text, read
// the same way a few groups deep.
static bool read_alternatives(std::string_view expression, int depth, std::vector<std::vector<std::string>>& alternatives,
                              bool* caseless) {
    literal_reader reader;
    reader.x = expression;
    reader.read();
    if (reader.give_up) return false;
    *caseless = *caseless || reader.caseless;
    if (reader.alternatives.size() == 1 && longest_run(reader.alternatives[0]) < short_run_bytes && depth > 0) {
        for (std::string_view group : reader.required_groups) {
            std::vector<std::vector<std::string>> inner;
            bool inner_caseless = *caseless;
            if (!read_alternatives(group, depth - 1, inner, &inner_caseless)) continue;
            if (std::any_of(inner.begin(), inner.end(), [](const auto& runs) { return longest_run(runs) < short_run_bytes; }))
                continue;
            alternatives = std::move(inner);
            *caseless = inner_caseless;
            return true;
        }
    }
    alternatives = std::move(reader.alternatives);
    return true;
}

// How many groups deep a group's alternatives are read for.
static constexpr int group_depth_max = 3;

void regex_literal_alternatives(std::string_view expression, bool caseless, regex_literals& literals) {
    literals.alternatives.clear();
    literals.caseless = caseless;
    // (*ACCEPT), in a group or not, ends the match at once: nothing after it is certain.
    if (expression.find("(*ACCEPT") != std::string_view::npos) return;
    std::vector<std::vector<std::string>> alternatives;
    if (!read_alternatives(expression, group_depth_max, alternatives, &literals.caseless)) return;
    for (const std::vector<std::string>& runs : alternatives) {
        // An alternative with no certain text lets any line through: then none tells.
        if (runs.empty()) {
            literals.alternatives.clear();
            return;
        }
        // In the pattern language: each run after a %0, and a run's own %digit split in
        // two, so that no run reads as a marker.
        std::string& required = literals.alternatives.emplace_back();
        for (const std::string& run : runs) {
            required += "%0";
            for (std::size_t i = 0; i < run.size(); ++i) {
                if (run[i] == '%' && i + 1 < run.size() && run[i + 1] >= '0' && run[i + 1] <= '9') {
                    required += "%%0";   // the % alone, then a new run from the digit
                    continue;
                }
                required += run[i];
            }
        }
    }
}

void reset_regex_cache() {
    state.compiled.clear();
    state.trim_at = 256;
}
