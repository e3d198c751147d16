#include "triggers/match.h"
// The matcher, the compiled and indexed pattern lists behind it, and trigger_actions.
// Commands reach the parser through run_input_line; lists and variables are read only.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "command/parser.h"
#include "command/substitute.h"
#include "console/screen.h"
#include "core/settings.h"
#include "core/text.h"
#include "lists/list.h"
#include "net/session.h"
#include "triggers/prefilter.h"

// Types of this file only.
namespace {

struct capture_span {
    std::size_t start = 0;
    long length = -1;   // -1: not set by this match
};

struct match_state {
    capture_span captures[10];
    int nesting = 0;          // actions whose commands are running right now
    bool nesting_stopped = false;
};
}  // namespace

static match_state state;

static constexpr const char* action_nesting_message = "#ACTION NESTING TOO DEEP - STOPPED.";

static bool is_marker(const char* p) { return p[0] == '%' && p[1] >= '0' && p[1] <= '9'; }

// Length of the literal run starting at p (up to the end or the next marker).
static std::size_t run_length(const char* p) {
    const char* q = p;
    while (*q && !is_marker(q)) ++q;
    return static_cast<std::size_t>(q - p);
}

// First occurrence of the run (r bytes) in line[pos, len), or null. An empty run is found at pos.
static const char* find_run(const char* line, std::size_t len, std::size_t pos, const char* run, std::size_t r) {
    if (r == 0) return line + pos;
    if (pos >= len || len - pos < r) return nullptr;
    return static_cast<const char*>(memmem(line + pos, len - pos, run, r));
}

// The matcher proper on an already substituted pattern: one forward search per literal run.
static int match_substituted(const char* line, std::size_t len, const char* pat) {
    for (auto& c : state.captures) c = capture_span{};
    const char* p = pat;
    std::size_t pos = 0;
    if (*p == '^') {
        if (line[0] != p[1]) return 0;   // also compares the terminators of empty texts
        ++p;
        std::size_t r = run_length(p);
        if (r > len || std::memcmp(line, p, r) != 0) return 0;
        pos = r;
        p += r;
    } else {
        if (len == 0) return 0;
        std::size_t r = run_length(p);
        const char* found = find_run(line, len, 0, p, r);
        if (!found) return 0;
        pos = static_cast<std::size_t>(found - line) + r;
        p += r;
    }
    while (*p && pos < len) {   // p stands at a marker
        int digit = p[1] - '0';
        p += 2;
        if (*p == '\0') {       // a trailing marker takes the rest of the line
            state.captures[digit] = {pos, static_cast<long>(len - pos)};
            return 1;
        }
        std::size_t r = run_length(p);
        const char* found = find_run(line, len, pos, p, r);
        if (!found) return 0;
        std::size_t at = static_cast<std::size_t>(found - line);
        state.captures[digit] = {pos, static_cast<long>(at - pos)};
        pos = at + r;
        p += r;
    }
    return *p == '\0';
}

// Copies the set captures of the last match of line into arg_slots.
static void store_captures(const char* line) {
    // The line may itself be one of the slots; take the pieces from a copy then.
    char copy[text_cap];
    const char* base = line;
    const char* slots_begin = &arg_slots[0][0];
    const char* slots_end = slots_begin + sizeof arg_slots;
    if (line >= slots_begin && line < slots_end) {
        copy_text(copy, sizeof copy, line);
        base = copy;
    }
    for (int d = 0; d < 10; ++d) {
        const capture_span& c = state.captures[d];
        if (c.length < 0) continue;
        std::size_t n = std::min(static_cast<std::size_t>(c.length), line_max_chars);
        std::memcpy(arg_slots[d], base + c.start, n);
        arg_slots[d][n] = '\0';
    }
}

static const listhead* variables_for(session_record* session) {
    return session ? session->variables.get() : global_variables.get();
}

static void substitute_pattern(const char* key, std::string& out, session_record* session) {
    if (!std::strchr(key, '$')) {   // nothing for the variable pass to change
        out = key;
        return;
    }
    char buf[text_cap];
    buf[0] = '\0';
    substitute_variables(key, buf, session);
    out = buf;
}

// ---- compiled and indexed lists ------------------------------------------------------

namespace {

struct compiled_entry {
    const list_entry* entry = nullptr;
    std::string key;        // the key when compiled, to notice changes
    std::string pattern;    // after variable substitution
    std::string required;   // its longest literal run: every matching line holds it
    bool uses_variables = false;
};

struct variable_copy {
    const list_entry* entry;
    std::string key, value;
};

struct gram_item {
    std::uint32_t gram;
    std::uint32_t index;
};

// Entries keyed by one n-byte piece of their literal text, as buckets of a hash table.
struct gram_table {
    int bits = 0;
    std::vector<std::uint32_t> start;   // bucket b holds items[start[b], start[b+1])
    std::vector<gram_item> items;
};

struct list_cache {
    std::uint64_t generation = 0;       // list_generation when last found current
    const listhead* variables = nullptr;
    std::vector<compiled_entry> entries;
    std::vector<variable_copy> variable_snapshot;
    bool has_variables = false;
    gram_table tables[3];               // pieces of 1, 2 and 3 bytes
    std::vector<std::uint32_t> always;  // patterns without literal text
    std::vector<std::uint32_t> seen;
    std::uint32_t stamp = 0;
    std::vector<std::uint32_t> candidates;
};

struct prefilter_state {
    std::unordered_map<const listhead*, std::unique_ptr<list_cache>> caches;
    std::size_t attempts = 0;
};
}  // namespace

static prefilter_state prefilter;

static constexpr std::size_t cache_count_max = 256;
// Lists up to this long are walked in order rather than looked up in the index.
static constexpr std::size_t small_list_entries = 16;

static std::uint32_t pack_gram(const char* p, int n) {
    std::uint32_t g = 0;
    for (int i = 0; i < n; ++i) g = (g << 8) | static_cast<unsigned char>(p[i]);
    return g;
}

static std::uint32_t gram_bucket(std::uint32_t gram, int bits) {
    return (gram * 2654435761u) >> (32 - bits);
}

static bool entries_unchanged(const list_cache& cache, const listhead* list) {
    std::size_t i = 0;
    for (const list_entry* e = list->next.get(); e; e = e->next.get(), ++i) {
        if (i >= cache.entries.size()) return false;
        const compiled_entry& c = cache.entries[i];
        if (c.entry != e || c.key != e->key) return false;
    }
    return i == cache.entries.size();
}

static bool variables_unchanged(const list_cache& cache, const listhead* vars) {
    if (cache.variables != vars) return false;
    if (!vars) return cache.variable_snapshot.empty();
    std::size_t i = 0;
    for (const list_entry* e = vars->next.get(); e; e = e->next.get(), ++i) {
        if (i >= cache.variable_snapshot.size()) return false;
        const variable_copy& v = cache.variable_snapshot[i];
        if (v.entry != e || v.key != e->key || v.value != e->value) return false;
    }
    return i == cache.variable_snapshot.size();
}

static void take_variable_snapshot(list_cache& cache, const listhead* vars) {
    cache.variables = vars;
    cache.variable_snapshot.clear();
    if (!vars) return;
    for (const list_entry* e = vars->next.get(); e; e = e->next.get())
        cache.variable_snapshot.push_back({e, e->key, e->value});
}

// The literal runs of a substituted pattern, as (offset, length) pairs.
static void literal_runs(const std::string& pattern, std::vector<std::pair<std::size_t, std::size_t>>& runs) {
    runs.clear();
    const char* base = pattern.c_str();
    const char* p = base;
    if (*p == '^') ++p;
    for (;;) {
        std::size_t r = run_length(p);
        if (r) runs.push_back({static_cast<std::size_t>(p - base), r});
        p += r;
        if (!*p) break;
        p += 2;   // over a marker
    }
}

static void build_index(list_cache& cache) {
    for (auto& t : cache.tables) t = gram_table{};
    cache.always.clear();
    std::size_t count = cache.entries.size();
    cache.seen.assign(count, 0);
    cache.stamp = 0;

    // How many patterns share each piece, so each pattern is keyed by its rarest one.
    std::unordered_map<std::uint64_t, std::uint32_t> shared;
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::vector<std::pair<int, std::uint32_t>> chosen(count, {0, 0});   // piece size 0: always
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& pat = cache.entries[i].pattern;
            literal_runs(pat, runs);
            std::size_t longest = 0;
            for (auto& r : runs) {
                if (r.second <= longest) continue;
                longest = r.second;
                if (pass == 0) cache.entries[i].required.assign(pat, r.first, r.second);
            }
            if (pass == 0 && longest == 0) cache.entries[i].required.clear();
            if (longest == 0) continue;
            int n = static_cast<int>(std::min<std::size_t>(longest, 3));
            std::uint32_t best_count = UINT32_MAX;
            for (auto& r : runs) {
                if (r.second < static_cast<std::size_t>(n)) continue;
                for (std::size_t k = 0; k + n <= r.second; ++k) {
                    std::uint32_t g = pack_gram(pat.c_str() + r.first + k, n);
                    std::uint64_t id = (static_cast<std::uint64_t>(n) << 32) | g;
                    if (pass == 0) {
                        ++shared[id];
                    } else if (shared[id] < best_count) {
                        best_count = shared[id];
                        chosen[i] = {n, g};
                    }
                }
            }
        }
    }
    std::size_t per_size[3] = {0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
        if (chosen[i].first == 0) cache.always.push_back(static_cast<std::uint32_t>(i));
        else ++per_size[chosen[i].first - 1];
    }
    for (int s = 0; s < 3; ++s) {
        if (per_size[s] == 0) continue;
        gram_table& t = cache.tables[s];
        t.bits = 4;
        while ((std::size_t{1} << t.bits) < per_size[s] * 4 && t.bits < 24) ++t.bits;
        std::size_t buckets = std::size_t{1} << t.bits;
        t.start.assign(buckets + 1, 0);
        for (std::size_t i = 0; i < count; ++i)
            if (chosen[i].first == s + 1) ++t.start[gram_bucket(chosen[i].second, t.bits) + 1];
        for (std::size_t b = 0; b < buckets; ++b) t.start[b + 1] += t.start[b];
        t.items.resize(per_size[s]);
        std::vector<std::uint32_t> fill(t.start.begin(), t.start.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {   // in key order, so buckets stay sorted
            if (chosen[i].first != s + 1) continue;
            std::uint32_t b = gram_bucket(chosen[i].second, t.bits);
            t.items[fill[b]++] = {chosen[i].second, static_cast<std::uint32_t>(i)};
        }
    }
}

static void compile_list(list_cache& cache, const listhead* list, session_record* session) {
    cache.entries.clear();
    cache.has_variables = false;
    for (const list_entry* e = list->next.get(); e; e = e->next.get()) {
        compiled_entry c;
        c.entry = e;
        c.key = e->key;
        c.uses_variables = e->key.find('$') != std::string::npos;
        substitute_pattern(e->key.c_str(), c.pattern, session);
        cache.has_variables = cache.has_variables || c.uses_variables;
        cache.entries.push_back(std::move(c));
    }
    take_variable_snapshot(cache, variables_for(session));
    build_index(cache);
}

static list_cache& cache_for(const listhead* list, session_record* session) {
    auto it = prefilter.caches.find(list);
    if (it == prefilter.caches.end()) {
        if (prefilter.caches.size() >= cache_count_max) prefilter.caches.clear();
        it = prefilter.caches.emplace(list, std::make_unique<list_cache>()).first;
        compile_list(*it->second, list, session);
        it->second->generation = list_generation;
        return *it->second;
    }
    list_cache& cache = *it->second;
    // No list anywhere changed since this one was last checked: nothing to compare.
    if (cache.generation == list_generation && cache.variables == variables_for(session)) return cache;
    if (!entries_unchanged(cache, list)) {
        compile_list(cache, list, session);
    } else if (cache.has_variables && !variables_unchanged(cache, variables_for(session))) {
        for (auto& c : cache.entries)
            if (c.uses_variables) substitute_pattern(c.key.c_str(), c.pattern, session);
        take_variable_snapshot(cache, variables_for(session));
        build_index(cache);
    }
    if (!cache.has_variables) cache.variables = variables_for(session);
    cache.generation = list_generation;
    return cache;
}

// The entries from index `from` on whose indexed piece occurs in the line, in key order.
static void collect_candidates(list_cache& cache, const char* line, std::size_t len, std::size_t from) {
    cache.candidates.clear();
    // A short list is cheaper to walk than the index: one search for each pattern's
    // longest piece of text, in key order.
    if (cache.entries.size() <= small_list_entries) {
        for (std::size_t i = from; i < cache.entries.size(); ++i) {
            const std::string& need = cache.entries[i].required;
            if (need.empty() || (need.size() <= len && memmem(line, len, need.data(), need.size())))
                cache.candidates.push_back(static_cast<std::uint32_t>(i));
        }
        return;
    }
    if (++cache.stamp == 0) {   // the stamp wrapped: forget every old mark
        std::fill(cache.seen.begin(), cache.seen.end(), 0);
        cache.stamp = 1;
    }
    for (int s = 0; s < 3; ++s) {
        const gram_table& t = cache.tables[s];
        int n = s + 1;
        if (t.items.empty() || len < static_cast<std::size_t>(n)) continue;
        for (std::size_t i = 0; i + n <= len; ++i) {
            std::uint32_t g = pack_gram(line + i, n);
            std::uint32_t b = gram_bucket(g, t.bits);
            for (std::uint32_t k = t.start[b]; k < t.start[b + 1]; ++k) {
                const gram_item& item = t.items[k];
                if (item.gram != g || item.index < from || cache.seen[item.index] == cache.stamp) continue;
                cache.seen[item.index] = cache.stamp;
                cache.candidates.push_back(item.index);
            }
        }
    }
    for (std::uint32_t i : cache.always)
        if (i >= from) cache.candidates.push_back(i);
    std::sort(cache.candidates.begin(), cache.candidates.end());
}

// ---- the pattern language ----------------------------------------------------------------

int match_literal_run(const char* text, const char* pattern) {
    int n = 0;
    while (pattern[n] && !is_marker(pattern + n)) {
        if (text[n] != pattern[n]) return -1;   // a text that ends first differs at its terminator
        ++n;
    }
    return n;
}

int match_pattern(const char* line, const char* pattern, session_record* session) {
    std::string substituted;
    substitute_pattern(pattern, substituted, session);
    return match_substituted(line, std::strlen(line), substituted.c_str());
}

int match_and_capture(const char* line, const char* pattern, session_record* session) {
    if (!match_pattern(line, pattern, session)) return 0;
    store_captures(line);
    return 1;
}

const list_entry* prefilter_next_match(const listhead* list, const char* line, session_record* session,
                                       std::size_t* position) {
    if (!list) return nullptr;
    list_cache& cache = cache_for(list, session);
    std::size_t len = std::strlen(line);
    collect_candidates(cache, line, len, *position);
    for (std::uint32_t i : cache.candidates) {
        ++prefilter.attempts;
        if (!match_substituted(line, len, cache.entries[i].pattern.c_str())) continue;
        store_captures(line);
        *position = i + 1;
        return cache.entries[i].entry;
    }
    *position = cache.entries.size();
    return nullptr;
}

const list_entry* prefilter_first_match(const listhead* list, const char* line, session_record* session) {
    std::size_t position = 0;
    return prefilter_next_match(list, line, session, &position);
}

std::size_t prefilter_attempts() { return prefilter.attempts; }

void reset_prefilter() {
    prefilter.caches.clear();
    prefilter.attempts = 0;
}

// ---- firing actions ----------------------------------------------------------------------

// Placeholders that stand for the captures while a server line's commands are expanded:
// "\n;N\n" for slot N. A $N reference drops the ; so it arrives as "\nN\n". Lines never
// hold a line feed, so these cannot come from the line or from what the user typed.
static void put_placeholders(std::string saved[10]) {
    for (int d = 0; d < 10; ++d) {
        saved[d] = arg_slots[d];
        format_text(arg_slots[d], text_cap, "\n;%d\n", d);
    }
}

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
            } else if (word_start && !quoting && std::isspace(static_cast<unsigned char>(c))) {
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

}  // namespace

static void append_tracked(std::string& out, command_tracker& tracker, char c) {
    out += c;
    tracker.feed(c);
}

// Appends a captured text so that the parser reads every character as text: \ ; { } and "
// get an escape, and so do $ and a letter right after a $, which breaks variable names.
// A command character that would begin a command word gets an escaped backslash in front,
// so the word reaches the server as \# text instead of running as a client command.
static void append_protected(std::string& out, command_tracker& tracker, const std::string& text,
                             bool drop_semicolons) {
    char prev = '\0';
    for (char c : text) {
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

static void append_plain(std::string& out, const std::string& text, bool drop_semicolons) {
    for (char c : text)
        if (!drop_semicolons || c != ';') out += c;
}

// Expands an action's commands for a server line: the user's own text keeps its meaning,
// the captured pieces are inserted as text. commands gets the line for the parser, shown
// the same with the captures as they came.
static void expand_server_commands(const char* value, session_record* session, char* commands, char* shown) {
    std::string saved[10];
    put_placeholders(saved);
    char expanded[text_cap];
    expanded[0] = '\0';
    substitute_args_and_variables(value, expanded, session);
    for (int d = 0; d < 10; ++d) copy_text(arg_slots[d], text_cap, saved[d].c_str());

    // A raw or verbatim line is sent without parsing: the captures go in as they are.
    bool raw = expanded[0] == '\\' || (settings.verbatim_mode && session);
    std::string out, plain;
    command_tracker tracker;
    for (const char* p = expanded; *p;) {
        if (p[0] == '\n') {
            bool with_semicolon = p[1] == ';';
            const char* d = p + (with_semicolon ? 2 : 1);
            if (*d >= '0' && *d <= '9' && d[1] == '\n') {
                const std::string& text = saved[*d - '0'];
                if (raw) append_plain(out, text, !with_semicolon);
                else append_protected(out, tracker, text, !with_semicolon);
                append_plain(plain, text, !with_semicolon);
                p = d + 2;
                continue;
            }
            ++p;   // a placeholder cut short at the end of the buffer: drop its pieces
            continue;
        }
        append_tracked(out, tracker, *p);
        plain += *p;
        ++p;
    }
    // An escape at the very start would read as the raw-send prefix; a blank in front is skipped.
    if (!raw && !out.empty() && out[0] == '\\') out.insert(out.begin(), ' ');
    copy_text(commands, text_cap, out.c_str());
    copy_text(shown, text_cap, plain.c_str());
}

void trigger_actions(const char* line, session_record* session, line_source source) {
    if (state.nesting_stopped) return;
    if (state.nesting >= action_nesting_max) {
        state.nesting_stopped = true;   // the rest of this chain fires nothing more
        show_line(action_nesting_message, nullptr);
        return;
    }
    if (match_and_capture(line, "^Password:", session) && session == active_session)
        settings.input_echo = 0;

    const listhead* actions = session ? session->actions.get() : global_actions.get();
    const list_entry* action = prefilter_first_match(actions, line, session);
    if (!action) return;

    // The commands may delete the action, so work from copies.
    char commands[text_cap];
    char shown[text_cap];
    if (source == line_source::server) {
        expand_server_commands(action->value.c_str(), session, commands, shown);
    } else {
        commands[0] = '\0';
        substitute_args_and_variables(action->value.c_str(), commands, session);
        copy_text(shown, sizeof shown, commands);
    }
    if (settings.message_switches[msg_actions] && settings.output_echo && session == active_session) {
        char message[text_cap];
        format_text(message, sizeof message, "[ACTION: %s]", shown);
        show_line(message, active_session);
    }
    ++state.nesting;
    run_input_line(commands, session);
    --state.nesting;
    if (state.nesting == 0) state.nesting_stopped = false;
}

void reset_match() {
    state = match_state{};
    reset_prefilter();
}
