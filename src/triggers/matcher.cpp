#include "triggers/matcher.h"
// The pattern matcher: one forward search per literal run; the capture spans it finds go
// to triggers/captures.

#include <algorithm>
#include <cstring>

#include "expand/slots.h"
#include "expand/substitute.h"
#include "base/inputs.h"
#include "base/text.h"
#include "triggers/captures.h"
#include "triggers/regex.h"


static bool is_marker(const char* p) { return p[0] == '%' && p[1] >= '0' && p[1] <= '9'; }

// The run's length, jumping from % to % (a % without a digit is literal text) instead of
// testing every byte; inline, as the matcher measures every run of every pattern it tries.
static inline std::size_t run_length(const char* p) {
    if (is_marker(p)) return 0;   // a capture follows at once, as in "%1 tells you"
    const char* q = strchrnul(p, '%');
    while (*q && !is_marker(q)) q = strchrnul(q + 1, '%');
    return static_cast<std::size_t>(q - p);
}

std::size_t pattern_run_length(const char* p) { return run_length(p); }

// First occurrence of the run (r bytes) in line[pos, len), or null. An empty run is found at pos.
// Lines are short: a search for the first byte and a compare beat memmem's set-up.
[[gnu::always_inline]] static inline const char* find_run(const char* line, std::size_t len, std::size_t pos,
                                                          const char* run, std::size_t r) {
    if (r == 0) return line + pos;
    if (pos >= len || len - pos < r) return nullptr;
    const char* at = line + pos;
    const char* last = line + len - r;   // the last place the run could start
    while (at <= last) {
        at = static_cast<const char*>(std::memchr(at, run[0], static_cast<std::size_t>(last - at) + 1));
        if (!at) return nullptr;
        // The second byte sorts out most false starts without a call.
        if (r == 1 || (at[1] == run[1] && std::memcmp(at + 2, run + 2, r - 2) == 0)) return at;
        ++at;
    }
    return nullptr;
}

int match_substituted(const char* line, std::size_t len, const char* pattern) {
    captures_begin();
    const char* p = pattern;
    std::size_t pos = 0;
    if (*p == '^') {
        if (line[0] != p[1]) return 0;   // also compares the terminators of empty texts
        ++p;
        std::size_t r = run_length(p);
        if (r > len || std::memcmp(line, p, r) != 0) return 0;
        captures.first_run_at = 0;
        pos = r;
        p += r;
    } else {
        if (len == 0) return 0;
        std::size_t r = run_length(p);
        const char* found = find_run(line, len, 0, p, r);
        if (!found) return 0;
        captures.first_run_at = static_cast<std::size_t>(found - line);
        pos = captures.first_run_at + r;
        p += r;
    }
    while (*p && pos < len) {   // p stands at a marker
        int digit = p[1] - '0';
        p += 2;
        if (*p == '\0') {       // a trailing marker takes the rest of the line
            captures_set(digit, pos, len - pos);
            return 1;
        }
        std::size_t r = run_length(p);
        const char* found = find_run(line, len, pos, p, r);
        if (!found) return 0;
        std::size_t at = static_cast<std::size_t>(found - line);
        captures_set(digit, pos, at - pos);
        pos = at + r;
        p += r;
    }
    return *p == '\0';
}

void substitute_pattern(const char* key, std::string& out, session_record* session) {
    if (!std::strchr(key, '$')) {   // nothing for the variable pass to change
        out = key;
        return;
    }
    char buf[text_cap];
    buf[0] = '\0';
    substitute_variables(key, buf, session);
    out = buf;
}

int match_literal_run(const char* text, const char* pattern) {
    int n = 0;
    while (pattern[n] && !is_marker(pattern + n)) {
        if (text[n] != pattern[n]) return -1;   // a text that ends first differs at its terminator
        ++n;
    }
    return n;
}

int match_pattern(const char* line, const char* pattern, session_record* session) {
    // An expression is matched as written: its $ is an anchor, not a variable.
    if (is_regex_pattern(pattern)) return regex_match(*regex_for(pattern), line, std::strlen(line));
    std::string substituted;
    substitute_pattern(pattern, substituted, session);
    return match_substituted(line, std::strlen(line), substituted.c_str());
}

int match_and_capture(const char* line, const char* pattern, session_record* session) {
    if (!match_pattern(line, pattern, session)) return 0;
    captures_store(line);
    return 1;
}

void reset_matcher() { reset_captures(); }

