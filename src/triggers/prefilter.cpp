#include "triggers/prefilter.h"
// The compiled pattern lists and the one-pass scan behind them. The lists a session's lines
// are matched against (its actions, substitutes, highlights and antisubstitutes) form one
// group; every pattern of the group is keyed by a rare piece of its literal text, and all
// keys sit in one automaton. One scan of a line gives the candidates of every list of the
// group; the exact matcher then tries them in key order. A line rewritten between calls
// (a substitute, a highlight) is scanned again.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "session/session.h"
#include "triggers/automaton.h"
#include "triggers/captures.h"
#include "triggers/matcher.h"
#include "triggers/regex.h"

// Bounds on what is kept: lists of ended sessions are forgotten when a bound is reached.
static constexpr std::size_t group_count_max = 16;
static constexpr std::size_t group_members_max = 8;

// Types of this file only.
namespace {

struct compiled_entry {
    const list_entry* entry = nullptr;
    std::uint32_t pattern_at = 0;   // in the list's patterns, after variable substitution
    std::uint32_t pattern_length = 0;
    std::uint32_t key_at = 0;       // the piece of literal text the automaton knows it by
    std::uint8_t key_length = 0;    // 0: the pattern has no literal text
    bool uses_variables = false;
    // A /.../ pattern's compiled expression (held by the list's regexes); its pattern in
    // the list is then the literal text it requires, for the key.
    const regex_trigger* regex = nullptr;
    // A check that rules most lines out before the matcher runs: an anchored pattern needs
    // lead as the line's first byte; any other pattern needs a line with lead in it (when
    // lead is not 0: the pattern starts with literal text) or at least one byte.
    bool anchored = false;
    char lead = 0;
    // The pattern is plain text (no % and no $ in it, not an expression): a match is that
    // text where the matcher found it, literal_length bytes.
    bool literal = false;
    std::uint32_t literal_length = 0;
    // An expression whose matches hold one of several texts (its alternatives), or whose
    // case does not matter: keyed by each of them, in the list's alternatives from
    // alternatives_at on, instead of by its pattern.
    std::uint32_t alternatives_at = 0;
    std::uint32_t alternative_count = 0;
    bool caseless = false;
};

// One list as compiled for one group.
struct list_cache {
    const listhead* list = nullptr;
    std::uint64_t stamp = 0;                 // list_stamp of the list when compiled
    const listhead* variables = nullptr;     // the variables substituted, and their stamp
    std::uint64_t variables_stamp = 0;
    bool has_variables = false;
    std::uint64_t checked_at = 0;            // list_generation when last found current
    std::uint32_t place = 0;                 // in the group's members
    std::uint32_t first_number = 0;          // the automaton's number of entries[0]
    std::size_t entry_count = 0;             // entries.size(), without a division
    std::vector<compiled_entry> entries;
    std::string patterns;                    // every entry's pattern, each with its terminator
    std::vector<std::shared_ptr<const regex_trigger>> regexes;   // the expressions its entries use
    std::vector<std::string> alternatives;   // the texts of the entries keyed by several
};

// The lists matched with one session (or with none), compiled and scanned together. The
// automaton knows each entry by a number: the member's first number plus the entry's index,
// members one after the other, so sorted numbers are grouped by member and in key order.
struct scan_group {
    const session_record* session = nullptr;
    std::vector<std::unique_ptr<list_cache>> members;
    std::vector<const listhead*> member_lists;   // members[i]->list, side by side for the lookup
    // The member of a list, remembered by a few bits of the list's address: a line looks up
    // each of its lists once or twice, and a look at one slot beats a walk of the members.
    const listhead* remembered_list[8] = {};
    std::uint8_t remembered_member[8] = {};
    std::size_t entry_count = 0;
    bool built = false;          // the automaton holds the members as they are now
    automaton keys;
    std::vector<std::uint32_t> always;   // numbers of entries without literal text, ascending
    bool shared_numbers = false;         // some entry has several keys: a scan may find it twice
    bool scan_valid = false;     // scanned holds the text of the last scan
    std::size_t scanned_length = 0;
    char scanned[text_cap];
    std::vector<std::uint32_t> found;    // the last scan's candidates, ascending
    // members[m]'s numbers start at first_number[m]; its candidates are found[found_at[m]]
    // to found[found_at[m + 1]] (when found is not empty).
    std::uint32_t first_number[group_members_max + 1] = {};
    std::uint32_t found_at[group_members_max + 1] = {};
};

struct prefilter_state {
    std::vector<std::unique_ptr<scan_group>> groups;
    scan_group* last_group = nullptr;   // the group found last: most lines come from one session
    std::size_t attempts = 0;
    // The entry of the last match given out, when its pattern is plain text: where it stands.
    bool literal_match = false;
    std::size_t literal_at = 0;
    std::size_t literal_length = 0;
};
}  // namespace

static prefilter_state prefilter;

// Groups up to this many patterns are walked in order rather than scanned.
static constexpr std::size_t small_group_entries = 16;
// The longest key piece; longer runs are keyed by their rarest piece of this length.
static constexpr std::size_t key_length_max = 6;
static_assert(key_length_max <= UINT8_MAX);

// The entry's pattern (variables substituted), kept by its list.
static const char* pattern_of(const list_cache& cache, const compiled_entry& c) {
    return cache.patterns.data() + c.pattern_at;
}

static const listhead* variables_for(const session_record* session) {
    return session_definitions(kind_variable, session);
}

static std::uint64_t stamp_of(const listhead* list) { return list ? list_stamp(list) : 0; }

// The literal runs of a substituted pattern (length bytes), as (offset, length) pairs.
static void literal_runs(const char* pattern, std::size_t length, std::vector<std::pair<std::size_t, std::size_t>>& runs) {
    runs.clear();
    std::size_t start = pattern[0] == '^' ? 1 : 0;   // where the current run began
    for (std::size_t at = start;;) {
        const void* percent = std::memchr(pattern + at, '%', length - at);
        if (!percent) {
            if (length > start) runs.push_back({start, length - start});
            return;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(percent) - pattern);
        if (pattern[at + 1] < '0' || pattern[at + 1] > '9') {   // a plain % is literal text
            ++at;
            continue;
        }
        if (at > start) runs.push_back({start, at - start});
        start = at = at + 2;   // over the marker
    }
}

// A piece of at most key_length_max bytes packed with its length: never 0.
static std::uint64_t pack_piece(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v | (static_cast<std::uint64_t>(n) << 56);
}

// Calls each(offset, length, packed) for every candidate key piece of a pattern: each
// window of key_length_max bytes of a long run (packed by rolling), a short run whole.
template <typename F>
static void for_each_piece(const char* base, const std::vector<std::pair<std::size_t, std::size_t>>& runs, F&& each) {
    constexpr std::uint64_t window_mask = (std::uint64_t{1} << (8 * key_length_max)) - 1;
    constexpr std::uint64_t window_length = static_cast<std::uint64_t>(key_length_max) << 56;
    for (auto& [at, length] : runs) {
        if (length < key_length_max) {
            each(at, length, pack_piece(base + at, length));
            continue;
        }
        std::uint64_t v = pack_piece(base + at, key_length_max - 1) & window_mask;
        for (std::size_t k = 0; k + key_length_max <= length; ++k) {
            v = ((v << 8) | static_cast<unsigned char>(base[at + k + key_length_max - 1])) & window_mask;
            each(at + k, key_length_max, v | window_length);
        }
    }
}

namespace {
// About how many patterns hold each piece: counters by a hash of the piece. Two pieces may
// share a counter; that only makes a key choice a little worse, never a match different,
// and keeps the table at a byte a piece, so more of it stays in the cache. A piece in 255
// patterns or more is a poor key however many: those counters stop there.
struct piece_counts {
    std::vector<std::uint8_t> counters;
    std::size_t mask = 0;
    explicit piece_counts(std::size_t expected) {
        std::size_t size = 64;
        while (size < expected) size <<= 1;
        counters.assign(size, 0);
        mask = size - 1;
    }
    std::uint8_t& at(std::uint64_t piece) {
        return counters[static_cast<std::size_t>((piece * 0x9E3779B97F4A7C15ull) >> 40) & mask];
    }
    void add(std::uint64_t piece) {
        std::uint8_t& c = at(piece);
        if (c < UINT8_MAX) ++c;
    }
};
}  // namespace

// Chooses every entry's key: the piece fewest patterns of the group share (the longer one
// on a tie), so a line is tried against few patterns besides those it matches. Gives the
// counts, for the keys of the entries keyed by their alternatives.
static piece_counts choose_keys(scan_group& group) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t pieces = 0;   // at most one a byte
    for (auto& member : group.members) {
        for (compiled_entry& c : member->entries) pieces += c.pattern_length;
        for (const std::string& text : member->alternatives) pieces += text.size();
    }
    piece_counts shared(pieces);
    auto count_pieces = [&](const char* pattern, std::size_t length) {
        if (length == 0) return;
        literal_runs(pattern, length, runs);
        for_each_piece(pattern, runs, [&](std::size_t, std::size_t, std::uint64_t piece) { shared.add(piece); });
    };
    for (auto& member : group.members) {
        for (compiled_entry& c : member->entries) count_pieces(pattern_of(*member, c), c.pattern_length);
        for (const std::string& text : member->alternatives) count_pieces(text.c_str(), text.size());
    }
    for (auto& member : group.members) {
        for (compiled_entry& c : member->entries) {
            literal_runs(pattern_of(*member, c), c.pattern_length, runs);
            std::uint32_t best = UINT32_MAX;
            c.key_length = 0;
            for_each_piece(pattern_of(*member, c), runs, [&](std::size_t at, std::size_t n, std::uint64_t piece) {
                std::uint32_t count = shared.at(piece);
                if (count < best || (count == best && n > c.key_length)) {
                    best = count;
                    c.key_at = static_cast<std::uint32_t>(at);
                    c.key_length = static_cast<std::uint8_t>(n);
                }
            });
        }
    }
    return shared;
}

// Most keys a caseless expression's alternative may be found by: the ways its key piece may
// stand in a line.
static constexpr std::size_t caseless_variants_max = 64;
// Most keys of one entry: an expression of many caseless alternatives past this is tried on
// every line instead, so that no pattern can make the index large.
static constexpr std::size_t entry_keys_max = 256;

// The keys of an entry keyed by its alternatives, appended to keys: for each alternative the
// piece fewest patterns share (for a caseless one, of the pieces that have few enough ways
// to be written), in every way it may stand in a line. False when an alternative has no
// such piece, or when they would be more than entry_keys_max: the entry is then tried on
// every line.
static bool alternative_keys(const list_cache& member, const compiled_entry& c, piece_counts& shared,
                             std::deque<std::string>& keys) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::vector<std::string> variants, best_variants;
    std::size_t added = 0;
    for (std::uint32_t k = 0; k < c.alternative_count; ++k) {
        const std::string& text = member.alternatives[c.alternatives_at + k];
        literal_runs(text.c_str(), text.size(), runs);
        std::uint32_t best = UINT32_MAX;
        std::size_t best_length = 0;
        best_variants.clear();
        for_each_piece(text.c_str(), runs, [&](std::size_t at, std::size_t n, std::uint64_t piece) {
            std::uint32_t count = shared.at(piece);
            if (!(count < best || (count == best && n > best_length))) return;
            std::string_view piece_text(text.data() + at, n);
            if (c.caseless && !regex_caseless_variants(piece_text, caseless_variants_max, variants)) return;
            if (!c.caseless) variants.assign(1, std::string(piece_text));
            best = count;
            best_length = n;
            best_variants.swap(variants);
        });
        if (best_variants.empty() || added + best_variants.size() > entry_keys_max) return false;
        keys.insert(keys.end(), best_variants.begin(), best_variants.end());
        added += best_variants.size();
    }
    return true;
}

[[gnu::noinline]] static void build_group(scan_group& group) {
    group.scan_valid = false;
    group.built = true;
    if (group.entry_count <= small_group_entries) return;   // walked, not scanned
    piece_counts shared = choose_keys(group);
    std::vector<std::string_view> keys;
    std::vector<std::uint32_t> numbers;
    std::deque<std::string> several;   // the keys of entries keyed by their alternatives
    keys.reserve(group.entry_count);
    numbers.reserve(group.entry_count);
    group.always.clear();
    group.shared_numbers = false;
    std::uint32_t number = 0;
    for (std::size_t m = 0; m < group.members.size(); ++m) {
        list_cache& member = *group.members[m];
        group.first_number[m] = number;
        member.first_number = number;
        for (const compiled_entry& c : member.entries) {
            if (c.alternative_count != 0) {
                const std::size_t first = several.size();
                if (alternative_keys(member, c, shared, several)) {
                    for (std::size_t k = first; k < several.size(); ++k) {
                        keys.emplace_back(several[k]);
                        numbers.push_back(number);
                    }
                    group.shared_numbers = group.shared_numbers || several.size() - first > 1;
                } else {
                    several.resize(first);
                    group.always.push_back(number);
                }
            } else if (c.key_length == 0)
                group.always.push_back(number);
            else {
                keys.emplace_back(pattern_of(member, c) + c.key_at, c.key_length);
                numbers.push_back(number);
            }
            ++number;
        }
    }
    group.first_number[group.members.size()] = number;
    automaton_build(group.keys, keys, numbers);
}

// Every entry's pattern with the variables substituted, into the list's patterns, and its
// quick check.
static void compile_patterns(list_cache& cache, session_record* session) {
    std::string all, pattern;
    cache.alternatives.clear();
    for (compiled_entry& c : cache.entries) {
        if (c.regex) {
            pattern = regex_required_text(*c.regex);
            // One text whose case matters is the pattern's key; any other literals key it
            // through the alternatives.
            const regex_literals& literals = regex_required_texts(*c.regex);
            const bool several = literals.alternatives.size() > 1 || literals.caseless;
            c.alternatives_at = static_cast<std::uint32_t>(cache.alternatives.size());
            c.alternative_count = several ? static_cast<std::uint32_t>(literals.alternatives.size()) : 0;
            c.caseless = literals.caseless;
            if (several) cache.alternatives.insert(cache.alternatives.end(), literals.alternatives.begin(), literals.alternatives.end());
        } else {
            substitute_pattern(c.entry->key.c_str(), pattern, session);
        }
        c.pattern_at = static_cast<std::uint32_t>(all.size());
        c.pattern_length = static_cast<std::uint32_t>(pattern.size());
        all.append(pattern.c_str(), pattern.size() + 1);
        if (c.regex) {   // the expression itself decides; an empty line may match too
            c.anchored = false;
            c.lead = '\0';
            continue;
        }
        c.anchored = pattern[0] == '^';
        if (c.anchored)
            c.lead = pattern[1];   // the matcher's first comparison, terminators included
        else
            c.lead = pattern_run_length(pattern.c_str()) ? pattern[0] : '\0';
        c.literal_length = c.pattern_length - (c.anchored ? 1u : 0u);
        c.literal = !c.uses_variables && pattern.find('%') == std::string::npos;
    }
    all.shrink_to_fit();
    cache.patterns = std::move(all);
}

// False when the entry's pattern cannot match the line (len bytes), by its quick check.
static bool may_match(const compiled_entry& c, const char* line, std::size_t len) {
    if (c.regex) return true;
    if (c.anchored) return line[0] == c.lead;
    if (len == 0) return false;
    return c.lead == '\0' || std::memchr(line, c.lead, len) != nullptr;
}

static void compile_list(list_cache& cache, session_record* session) {
    std::size_t count = 0;
    for (const list_entry* e = cache.list->next.get(); e; e = e->next.get()) ++count;
    std::vector<compiled_entry>().swap(cache.entries);   // no room left over from an older list
    cache.entries.reserve(count);
    cache.has_variables = false;
    std::vector<std::shared_ptr<const regex_trigger>> regexes;   // the old ones held until here
    for (const list_entry* e = cache.list->next.get(); e; e = e->next.get()) {
        compiled_entry c;
        c.entry = e;
        if (is_regex_pattern(e->key)) {
            regexes.push_back(regex_for(e->key));
            c.regex = regexes.back().get();
            cache.entries.push_back(c);
            continue;
        }
        c.uses_variables = e->key.find('$') != std::string::npos;
        cache.has_variables = cache.has_variables || c.uses_variables;
        cache.entries.push_back(c);
    }
    cache.entry_count = cache.entries.size();
    cache.regexes = std::move(regexes);
    if (!cache.regexes.empty()) regex_cache_trim();
    compile_patterns(cache, session);
    cache.stamp = list_stamp(cache.list);
}

static void note_variables(list_cache& cache, const session_record* session) {
    cache.variables = variables_for(session);
    cache.variables_stamp = stamp_of(cache.variables);
}

static list_cache& member_for(scan_group& group, const listhead* list, session_record* session);

// The group of the session (or of no session), looked up among all. A new group starts
// with the session's lists that lines are matched against, so the first line builds the
// automaton once.
[[gnu::noinline]] static scan_group& find_group(session_record* session) {
    for (auto& g : prefilter.groups)
        if (g->session == session) return *(prefilter.last_group = g.get());
    if (prefilter.groups.size() >= group_count_max) prefilter.groups.clear();   // last_group is set below
    prefilter.groups.push_back(std::make_unique<scan_group>());
    scan_group& group = *prefilter.groups.back();
    prefilter.last_group = &group;
    group.session = session;
    const listhead* lists[] = {
        session ? session->actions.get() : global_actions.get(),
        session ? session->antisubs.get() : global_antisubs.get(),
        session ? session->substitutes.get() : global_substitutes.get(),
        session ? session->highlights.get() : global_highlights.get(),
    };
    for (const listhead* list : lists)
        if (list) member_for(group, list, session);
    return group;
}

// The group of the session (or of no session).
static scan_group& group_for(session_record* session) {
    scan_group* last = prefilter.last_group;
    return last && last->session == session ? *last : find_group(session);
}

static void count_entries(scan_group& group) {
    group.entry_count = 0;
    for (auto& member : group.members) group.entry_count += member->entries.size();
    group.built = false;
}

// Brings the group's compiled copy of a list up to date with the list and the variables.
[[gnu::noinline]] static list_cache& refresh_member(scan_group& group, list_cache& cache, session_record* session) {
    cache.checked_at = list_generation;
    if (cache.stamp != list_stamp(cache.list)) {
        compile_list(cache, session);
        note_variables(cache, session);
        count_entries(group);
    } else if (cache.has_variables &&
               (cache.variables != variables_for(session) || cache.variables_stamp != stamp_of(variables_for(session)))) {
        compile_patterns(cache, session);
        note_variables(cache, session);
        group.built = false;
    }
    return cache;
}

// A new member of the group for list, compiled.
[[gnu::noinline]] static list_cache& add_member(scan_group& group, const listhead* list, session_record* session) {
    if (group.members.size() >= group_members_max) {
        group.members.clear();
        group.member_lists.clear();
        std::fill(std::begin(group.remembered_list), std::end(group.remembered_list), nullptr);
    }
    group.members.push_back(std::make_unique<list_cache>());
    group.member_lists.push_back(list);
    list_cache& cache = *group.members.back();
    cache.list = list;
    cache.place = static_cast<std::uint32_t>(group.members.size() - 1);
    cache.checked_at = list_generation;
    compile_list(cache, session);
    note_variables(cache, session);
    count_entries(group);
    return cache;
}

// The group's compiled copy of list, up to date with the list and the variables. Only the
// queried list is looked at: the other members' lists may be gone by now.
[[gnu::always_inline]] inline static list_cache& member_for(scan_group& group, const listhead* list,
                                                           session_record* session) {
    const std::size_t slot = (reinterpret_cast<std::uintptr_t>(list) >> 4) % std::size(group.remembered_list);
    std::size_t m = group.remembered_member[slot];
    if (group.remembered_list[slot] != list) [[unlikely]] {
        const listhead* const* lists = group.member_lists.data();
        const std::size_t count = group.member_lists.size();
        for (m = 0; m < count && lists[m] != list; ++m) {}
        if (m == count) return add_member(group, list, session);
        group.remembered_list[slot] = list;
        group.remembered_member[slot] = static_cast<std::uint8_t>(m);
    }
    list_cache& cache = *group.members[m];
    // No list at all has changed since the last look: this one is current.
    if (cache.checked_at == list_generation) return cache;
    return refresh_member(group, cache, session);
}

// Sorts a few numbers in place; a scan mostly finds none to a handful per list.
static void sort_candidates(std::vector<std::uint32_t>& v) {
    if (v.size() > 16) {
        std::sort(v.begin(), v.end());
        return;
    }
    for (std::size_t i = 1; i < v.size(); ++i) {
        std::uint32_t x = v[i];
        std::size_t j = i;
        for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
        v[j] = x;
    }
}

// One pass of the automaton over the line (len bytes): the candidates of every member, in
// key order. The text is kept, for the calls after this one to tell it is the same, when it
// fits.
[[gnu::noinline]] static void scan_line(scan_group& group, const char* line, std::size_t len) {
    group.scan_valid = len < sizeof group.scanned;
    if (group.scan_valid) {
        std::memcpy(group.scanned, line, len);
        group.scanned_length = len;
    }
    std::vector<std::uint32_t>& found = group.found;
    found.clear();
    if (!group.always.empty()) found.insert(found.end(), group.always.begin(), group.always.end());
    automaton_scan(group.keys, line, len, found);
    if (found.empty()) return;
    if (found.size() > 1) {
        sort_candidates(found);
        if (group.shared_numbers) found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    // Each member's candidates begin where the numbers reach its first.
    const std::uint32_t* numbers = found.data();
    const auto count = static_cast<std::uint32_t>(found.size());
    std::uint32_t k = 0;
    for (std::size_t m = 0, members = group.members.size(); m < members; ++m) {
        group.found_at[m] = k;
        while (k < count && numbers[k] < group.first_number[m + 1]) ++k;
    }
    group.found_at[group.members.size()] = count;
}

// 1 when the entry's pattern matches the line (len bytes), its capture spans set.
static inline int match_entry(const list_cache& cache, const compiled_entry& c, const char* line, std::size_t len) {
    if (c.regex) {
        // The literal runs it requires, in order, rule out most lines for much less than
        // the expression costs.
        if (c.pattern_length != 0 && !match_substituted(line, len, pattern_of(cache, c))) return 0;
        return regex_match(*c.regex, line, len);
    }
    return match_substituted(line, len, pattern_of(cache, c));
}

// Notes where the text of the entry just matched stands, when its pattern is plain text.
static void note_match(const compiled_entry& c) {
    prefilter.literal_match = c.literal;
    prefilter.literal_at = captures.first_run_at;
    prefilter.literal_length = c.literal_length;
}

// The first of the entries numbered from `first` to `last` (ascending; entry i is number
// base + i) that matches the line, captures stored; *position moves behind it, or to the
// list's end.
static const list_entry* try_entries(list_cache& cache, const char* line, std::size_t len, std::uint32_t base,
                                     const std::uint32_t* first, const std::uint32_t* last, std::size_t* position) {
    for (const std::uint32_t* it = first; it != last; ++it) {
        const compiled_entry& c = cache.entries[*it - base];
        if (c.anchored && line[0] != c.lead) continue;   // the text was found, but not at the start
        ++prefilter.attempts;
        if (!match_entry(cache, c, line, len)) continue;
        captures_store(line);
        note_match(c);
        *position = *it - base + 1;
        return c.entry;
    }
    *position = cache.entry_count;
    return nullptr;
}

// As try_entries, for every entry from *position on: a group too small to scan for. The
// line is measured only once an entry may match it: an anchored pattern rules most lines out
// by their first byte.
static const list_entry* try_every_entry(list_cache& cache, const char* line, std::size_t* position) {
    std::size_t len = SIZE_MAX;   // not measured yet
    for (std::size_t i = *position; i < cache.entry_count; ++i) {
        const compiled_entry& c = cache.entries[i];
        if (c.anchored && line[0] != c.lead) continue;
        if (len == SIZE_MAX) len = std::strlen(line);
        if (!may_match(c, line, len)) continue;
        ++prefilter.attempts;
        if (!match_entry(cache, c, line, len)) continue;
        captures_store(line);
        note_match(c);
        *position = i + 1;
        return c.entry;
    }
    *position = cache.entry_count;
    return nullptr;
}

// As prefilter_next_match, for a list with entries.
[[gnu::noinline]] static const list_entry* next_match_in(const listhead* list, const char* line,
                                                        session_record* session, std::size_t* position) {
    scan_group& group = group_for(session);
    list_cache& cache = member_for(group, list, session);
    if (*position >= cache.entry_count) {   // the walk is past the list's end
        *position = cache.entry_count;
        return nullptr;
    }
    if (!group.built) build_group(group);
    // A few patterns are cheaper to try one by one than to scan for.
    if (group.entry_count <= small_group_entries) return try_every_entry(cache, line, position);
    const std::size_t len = std::strlen(line);
    // The scan holds for every list of the group until the text changes (a new line, or
    // this one rewritten by a substitute).
    if (!group.scan_valid || group.scanned_length != len || std::memcmp(group.scanned, line, len) != 0)
        scan_line(group, line, len);
    if (group.found.empty()) {   // most lines: no candidate in any list
        *position = cache.entry_count;
        return nullptr;
    }
    const std::uint32_t base = cache.first_number;
    const std::uint32_t* picks = group.found.data() + group.found_at[cache.place];
    const std::uint32_t* picks_end = group.found.data() + group.found_at[cache.place + 1];
    if (*position > 0) picks = std::lower_bound(picks, picks_end, base + static_cast<std::uint32_t>(*position));
    return try_entries(cache, line, len, base, picks, picks_end, position);
}

const list_entry* prefilter_next_match(const listhead* list, const char* line, session_record* session,
                                       std::size_t* position) {
    if (!list || !list->next) {   // no list, or an empty one: nothing to compile or look up
        *position = 0;
        return nullptr;
    }
    return next_match_in(list, line, session, position);
}

const list_entry* prefilter_first_match(const listhead* list, const char* line, session_record* session) {
    std::size_t position = 0;
    return prefilter_next_match(list, line, session, &position);
}

bool prefilter_literal_match(std::size_t* at, std::size_t* length) {
    if (!prefilter.literal_match) return false;
    *at = prefilter.literal_at;
    *length = prefilter.literal_length;
    return true;
}

std::size_t prefilter_attempts() { return prefilter.attempts; }

void reset_prefilter() {
    prefilter.groups.clear();
    prefilter.last_group = nullptr;
    prefilter.attempts = 0;
}
