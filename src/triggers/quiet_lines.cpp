#include "triggers/quiet_lines.h"
// A direct-mapped table by a hash of the line: one probe a lookup, and an entry holds the
// whole line, so a hash collision never makes a line count as quiet. The hashes sit in an
// array of their own, small enough to stay in the cache, so a line that is not there is
// told so without reading its entry.

#include <array>
#include <cstdint>
#include <cstring>

#include "lists/list.h"

namespace {

struct quiet_entry {
    std::uint64_t generation = 0;   // list_generation when remembered; 0: empty
    const void* session = nullptr;
    unsigned switches = 0;
    std::uint8_t length = 0;
    char text[quiet_line_max];
    quiet_outcome outcome;
};

// 2,048 entries of about 180 bytes: under 400 KB, and a hit rate close to a much larger
// table's on combat text.
constexpr std::size_t table_size = 2048;
std::array<std::uint64_t, table_size> hashes;   // of the entry's line; 0: empty
std::array<quiet_entry, table_size> table;

std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The hash of a line, never 0 (0 marks an empty entry).
std::uint64_t hash_line(const char* p, std::size_t n) {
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

}  // namespace

const quiet_outcome* quiet_line_known(const void* session, unsigned switches, const char* line, std::size_t len) {
    if (len > quiet_line_max) return nullptr;
    std::uint64_t h = hash_line(line, len);
    std::size_t slot = (h >> 1) & (table_size - 1);
    if (hashes[slot] != h) return nullptr;
    const quiet_entry& e = table[slot];
    bool same = e.generation == list_generation && e.session == session && e.switches == switches &&
                e.length == len && std::memcmp(e.text, line, len) == 0;
    return same ? &e.outcome : nullptr;
}

void quiet_line_remember(const void* session, unsigned switches, const char* line, std::size_t len,
                         unsigned long long generation, const quiet_outcome& outcome) {
    if (len > quiet_line_max || generation != list_generation || generation == 0) return;
    std::uint64_t h = hash_line(line, len);
    std::size_t slot = (h >> 1) & (table_size - 1);
    hashes[slot] = h;
    quiet_entry& e = table[slot];
    e.generation = generation;
    e.session = session;
    e.switches = switches;
    e.length = static_cast<std::uint8_t>(len);
    std::memcpy(e.text, line, len);
    e.outcome = outcome;
}

void reset_quiet_lines() {
    hashes.fill(0);
    table.fill(quiet_entry{});
}
