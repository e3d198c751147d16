#include "triggers/prefilter.h"
// The compiled and indexed pattern lists: each list's patterns with their variables
// substituted, indexed by a rare piece of literal text; a line is matched exactly only
// against the patterns whose piece it holds, in key order.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/session.h"
#include "triggers/matcher.h"

static const listhead* variables_for(session_record* session) {
    return session ? session->variables.get() : global_variables.get();
}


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
        std::size_t r = pattern_run_length(p);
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
