#include "triggers/known_lines.h"
// A set-associative table by a hash of the line: four entries a set, the one used longest
// ago replaced first. An entry holds the whole line, so a hash collision never makes a line
// count as known. The hashes of a set sit together, apart from the entries, so a line that
// is not there is told so from one cache line.

#include <array>
#include <cstdint>
#include <cstring>

#include "expand/slots.h"
#include "lists/list.h"

namespace {

// Plain data, so the table starts as zeros with no code run for it.
struct alignas(64) known_entry {
    std::uint64_t generation;   // list_generation when kept; 0: empty
    const void* session;
    unsigned switches;
    std::uint8_t length;
    char text[known_line_max];
    line_outcome outcome;
};

// The lines looked for lately, by a tag of their hash in a slot of their hash (bits apart
// from the set's): a line goes into the table the second time it is not found. On the
// benchmark's text this keeps more lines (67% found, against 63% when every line goes in)
// and writes an entry for 2% of lines instead of 28%.
constexpr std::size_t seen_count = 8192;
std::array<std::uint16_t, seen_count> seen;   // 0: none

static_assert(sizeof(known_entry) == 384, "an entry is six cache lines");

// Lines looked for in a row and not found (up to known_misses_max), and a count of the
// lines asked about since, which picks the ones still looked for.
unsigned misses_in_a_row = 0;
unsigned asked_since = 0;

// The hashes of a set's lines, the one used last first, and which of the set's four entries
// each is. The entries are kept as way ^ position, so that the zeros a set starts with mean
// each position its own entry.
constexpr std::size_t ways = 4;
struct known_set {
    std::uint64_t hash[ways] = {};   // 0: empty
    std::uint8_t way[ways] = {};
    std::size_t entry_of(std::size_t k) const { return way[k] ^ k; }
};

// 1,024 sets of four entries of 384 bytes: 1.5 MB. On combat text four ways keep about
// as many lines as a direct-mapped table of three times the size.
constexpr std::size_t set_count = 1024;
std::array<known_set, set_count> sets;
std::array<known_entry, set_count * ways> table;

std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace

// Never 0 (0 marks an empty way).
std::uint64_t known_line_hash(const char* p, std::size_t n) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ load8(p)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (n > 0) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, n);
        h = (h ^ v) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
    }
    return h | 1;
}

namespace {

std::size_t set_index(std::uint64_t h) { return (h >> 1) & (set_count - 1); }

known_entry& entry_at(std::size_t set, std::size_t k) { return table[set * ways + sets[set].entry_of(k)]; }

// Makes position k the set's first (used last), those before it moving down one.
void move_to_front(known_set& set, std::size_t k) {
    std::uint64_t h = set.hash[k];
    std::size_t e = set.entry_of(k);
    for (; k > 0; --k) {
        set.hash[k] = set.hash[k - 1];
        set.way[k] = static_cast<std::uint8_t>(set.entry_of(k - 1) ^ k);
    }
    set.hash[0] = h;
    set.way[0] = static_cast<std::uint8_t>(e);
}

}  // namespace

void clear_outcome(line_outcome& outcome) {
    outcome.action = nullptr;
    outcome.replaced = false;
    outcome.text_length = 0;
    outcome.span_count = 0;
    outcome.slots.before = outcome.slots.after = 0;
    outcome.slots.used = 0;
}

bool keep_slot_values(known_slots& slots, unsigned mask, bool after) {
    (after ? slots.after : slots.before) = static_cast<std::uint16_t>(mask);
    if (mask == 0) return true;
    // The part before the action is kept first: the part after goes behind it.
    std::size_t n = after ? static_cast<std::size_t>(__builtin_popcount(slots.before)) : 0;
    for (unsigned bits = mask; bits; bits &= bits - 1) {
        const char* value = arg_slots[__builtin_ctz(bits)];
        std::size_t length = std::strlen(value);
        if (length > known_slot_bytes - slots.used) return false;
        std::memcpy(slots.text + slots.used, value, length);
        slots.used = static_cast<std::uint8_t>(slots.used + length);
        slots.length[n++] = static_cast<std::uint8_t>(length);
    }
    return true;
}

void give_slot_values(const known_slots& slots, bool after) {
    unsigned mask = after ? slots.after : slots.before;
    if (mask == 0) return;
    std::size_t n = 0, at = 0;
    if (after) {   // over the part before the action
        for (unsigned bits = slots.before; bits; bits &= bits - 1) at += slots.length[n++];
    }
    for (unsigned bits = mask; bits; bits &= bits - 1) {
        char* slot = arg_slots[__builtin_ctz(bits)];
        std::memcpy(slot, slots.text + at, slots.length[n]);
        slot[slots.length[n]] = '\0';
        at += slots.length[n++];
    }
}

bool known_line_worth_keeping(std::uint64_t h) {
    std::uint16_t& slot = seen[(h >> 32) & (seen_count - 1)];
    auto tag = static_cast<std::uint16_t>((h >> 48) | 1);
    if (slot == tag) return true;
    slot = tag;
    return ++asked_since % known_sample_lines == 0;
}

bool known_line_worth_looking() {
    if (misses_in_a_row < known_misses_max) return true;
    return ++asked_since % known_sample_lines == 0;
}

static const line_outcome* note_found(const line_outcome* outcome) {
    if (outcome) misses_in_a_row = 0;
    else if (misses_in_a_row < known_misses_max) ++misses_in_a_row;
    return outcome;
}

const line_outcome* known_line_find(std::uint64_t h, const void* session, unsigned switches, const char* line,
                                    std::size_t len) {
    std::size_t s = set_index(h);
    known_set& set = sets[s];
    for (std::size_t k = 0; k < ways; ++k) {
        if (set.hash[k] != h) continue;
        const known_entry& e = entry_at(s, k);
        if (e.generation != list_generation || e.session != session || e.switches != switches || e.length != len ||
            std::memcmp(e.text, line, len) != 0)
            return note_found(nullptr);
        if (k > 0) move_to_front(set, k);
        return note_found(&e.outcome);
    }
    return note_found(nullptr);
}

// Copies what is used of an outcome (most of its room is for texts it seldom has).
static void copy_outcome(line_outcome& to, const line_outcome& from) {
    to.action = from.action;
    to.slots.before = from.slots.before;
    to.slots.after = from.slots.after;
    to.slots.used = from.slots.used;
    // A slot may be set to an empty value: its length counts even where no text was kept.
    if ((from.slots.before | from.slots.after) != 0) {
        std::memcpy(to.slots.length, from.slots.length, sizeof from.slots.length);
        std::memcpy(to.slots.text, from.slots.text, from.slots.used);
    }
    to.replaced = from.replaced;
    to.text_length = from.text_length;
    if (from.replaced) std::memcpy(to.text, from.text, from.text_length);
    to.span_count = from.span_count;
    std::memcpy(to.spans, from.spans, from.span_count * sizeof from.spans[0]);
}

void known_line_keep(std::uint64_t h, const void* session, unsigned switches, const char* line, std::size_t len,
                     unsigned long long generation, const line_outcome& outcome) {
    if (len > known_line_max || generation != list_generation || generation == 0) return;
    std::size_t s = set_index(h);
    known_set& set = sets[s];
    // The line's own place when it is there (its entry went stale), else the one used longest ago.
    std::size_t k = ways - 1;
    for (std::size_t i = 0; i < ways; ++i)
        if (set.hash[i] == h) k = i;
    set.hash[k] = h;
    move_to_front(set, k);
    known_entry& e = entry_at(s, 0);
    e.generation = generation;
    e.session = session;
    e.switches = switches;
    e.length = static_cast<std::uint8_t>(len);
    std::memcpy(e.text, line, len);
    copy_outcome(e.outcome, outcome);
}

int known_lines_least_definitions = known_lines_least_definitions_default;

void reset_known_lines() {
    known_lines_least_definitions = known_lines_least_definitions_default;
    misses_in_a_row = asked_since = 0;
    seen.fill(0);
    for (known_set& set : sets)
        for (std::uint64_t& h : set.hash) h = 0;
    for (known_entry& e : table) e.generation = 0;
}
