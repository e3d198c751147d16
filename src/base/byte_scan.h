#pragma once
// Searches through text many bytes at a time (sixteen with SSE2, else one 64-bit word of
// eight, a step): the stream's hot loops look for a few byte values in long runs of ordinary
// text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byte_scan {
constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;
inline std::uint64_t word_at(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
// A high bit in each byte of w that is zero (and perhaps in bytes above one that is):
// nonzero exactly when some byte is zero.
inline std::uint64_t zero_bytes(std::uint64_t w) { return (w - ones) & ~w & highs; }
// Nonzero exactly when some byte of w is below n (n at most 0x80).
inline std::uint64_t bytes_below(std::uint64_t w, unsigned n) { return (w - ones * n) & ~w & highs; }
}  // namespace byte_scan

#if defined(__SSE2__)
namespace byte_scan {
// Sixteen bytes a step where the machine has the vector unit every x86-64 has: a mask of
// one bit a byte.
inline unsigned mask_of(__m128i flagged) { return static_cast<unsigned>(_mm_movemask_epi8(flagged)); }
inline __m128i block_at(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// The bytes below 0x20 or above 0x7e: as signed bytes, those from 0x80 on are below 0x20 too.
inline unsigned unprintable_mask(__m128i b) {
    return mask_of(_mm_or_si128(_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(b, _mm_set1_epi8(0x7f))));
}
}  // namespace byte_scan
#endif

// Copies count bytes to dst (apart from text) sixteen a step, the last step overlapping the
// one before, and a short count in two overlapping words: a line of tens of bytes in a few
// moves, where a memcpy of a length known only to be below a bound may become a string move,
// slow to start for so few bytes.
inline void copy_bytes(char* dst, const char* text, std::size_t count) {
#if defined(__SSE2__)
    if (count >= 16) {
        for (std::size_t i = 0; i + 16 < count; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), byte_scan::block_at(text + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + count - 16), byte_scan::block_at(text + count - 16));
        return;
    }
#else
    if (count >= 16) {
        std::memcpy(dst, text, count);
        return;
    }
#endif
    if (count >= 8) {
        const std::uint64_t first = byte_scan::word_at(text), last = byte_scan::word_at(text + count - 8);
        std::memcpy(dst, &first, 8);
        std::memcpy(dst + count - 8, &last, 8);
    } else if (count >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, text, 4);
        std::memcpy(&last, text + count - 4, 4);
        std::memcpy(dst, &first, 4);
        std::memcpy(dst + count - 4, &last, 4);
    } else if (count > 0) {
        dst[0] = text[0];
        dst[count / 2] = text[count / 2];
        dst[count - 1] = text[count - 1];
    }
}

// The offset of the first of the count bytes at text that is a or b (count when none is).
// In a word that holds one, the lowest flagged byte is the first (little-endian words).
inline std::size_t find_either_byte(const char* text, std::size_t count, unsigned char a, unsigned char b) {
    using namespace byte_scan;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i want_a = _mm_set1_epi8(static_cast<char>(a)), want_b = _mm_set1_epi8(static_cast<char>(b));
    for (; i + 16 <= count; i += 16) {
        const __m128i block = block_at(text + i);
        const unsigned found = mask_of(_mm_or_si128(_mm_cmpeq_epi8(block, want_a), _mm_cmpeq_epi8(block, want_b)));
        if (found) return i + static_cast<std::size_t>(__builtin_ctz(found));
    }
#endif
    for (; i + 8 <= count; i += 8) {
        const std::uint64_t w = word_at(text + i);
        const std::uint64_t found = zero_bytes(w ^ (ones * a)) | zero_bytes(w ^ (ones * b));
        if (found) return i + static_cast<std::size_t>(__builtin_ctzll(found)) / 8;
    }
    for (; i < count; ++i)
        if (static_cast<unsigned char>(text[i]) == a || static_cast<unsigned char>(text[i]) == b) return i;
    return count;
}

// How many of the len bytes at text, from the first, are neither control bytes (below
// 0x20) nor DEL, many at a time; *high is set when one of those is at 0x80 or above.
inline std::size_t text_byte_span(const char* text, std::size_t len, bool* high) {
    using namespace byte_scan;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x1f), del = _mm_set1_epi8(0x7f), zero = _mm_setzero_si128();
    for (; i + 16 <= len; i += 16) {
        const __m128i block = block_at(text + i);
        const unsigned stop = mask_of(
            _mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(block, below), zero), _mm_cmpeq_epi8(block, del)));
        const unsigned taken = stop ? (1u << __builtin_ctz(stop)) - 1 : 0xffffu;
        if (mask_of(block) & taken) *high = true;
        if (stop) return i + static_cast<std::size_t>(__builtin_ctz(stop));
    }
#endif
    for (; i + 8 <= len; i += 8) {
        const std::uint64_t w = word_at(text + i);
        const std::uint64_t stop = bytes_below(w, 0x20) | zero_bytes(w ^ (ones * 0x7f));
        if (stop) {
            const unsigned k = static_cast<unsigned>(__builtin_ctzll(stop)) / 8;   // the lowest is exact
            if (k > 0 && (w & (~0ull >> (64 - 8 * k)) & highs)) *high = true;
            return i + k;
        }
        if (w & highs) *high = true;
    }
    for (; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) break;
        if (c >= 0x80) *high = true;
    }
    return i;
}

// How many of the len bytes at text, from the first, are printable ASCII (0x20 to 0x7e).
inline std::size_t printable_span(const char* text, std::size_t len) {
    using namespace byte_scan;
    // A coloured line asks at each escape too: that ends a span at once.
    if (len == 0 || static_cast<unsigned char>(text[0]) < 0x20 || static_cast<unsigned char>(text[0]) >= 0x7f) return 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= len; i += 16)
        if (const unsigned stop = unprintable_mask(block_at(text + i)))
            return i + static_cast<std::size_t>(__builtin_ctz(stop));
    if (i < len && len >= 16) {
        // The rest in the last sixteen bytes, whose first ones were looked at already.
        const unsigned stop = unprintable_mask(block_at(text + len - 16)) >> (16 - (len - i));
        return stop ? i + static_cast<std::size_t>(__builtin_ctz(stop)) : len;
    }
#endif
    while (i < len && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) < 0x7f) ++i;
    return i;
}

// Whether every byte is printable ASCII (0x20 to 0x7e), many at a time; a text at least one
// step long ends with the step of its last bytes, which may overlap the one before.
inline bool printable_ascii(const char* text, std::size_t len) {
    using namespace byte_scan;
#if defined(__SSE2__)
    if (len >= 16) {
        for (std::size_t i = 0; i + 16 < len; i += 16)
            if (unprintable_mask(block_at(text + i))) return false;
        return unprintable_mask(block_at(text + len - 16)) == 0;
    }
#endif
    const auto unprintable = [](std::uint64_t w) { return (bytes_below(w, 0x20) | ((w + ones) | w)) & highs; };
    if (len < 8) {
        for (std::size_t i = 0; i < len; ++i)
            if (static_cast<unsigned char>(text[i]) < 0x20 || static_cast<unsigned char>(text[i]) > 0x7e) return false;
        return true;
    }
    for (std::size_t i = 0; i + 8 < len; i += 8)
        if (unprintable(word_at(text + i))) return false;
    return unprintable(word_at(text + len - 8)) == 0;
}

// The first place in the len bytes at hay where the n bytes of needle stand, or nullptr: the
// places where its first two bytes stand are found sixteen at a time, then the rest compared.
inline const char* find_text(const char* hay, std::size_t len, const char* needle, std::size_t n) {
    if (n == 0) return hay;
    if (n > len) return nullptr;
    if (n == 1) return static_cast<const char*>(std::memchr(hay, needle[0], len));
    const std::size_t last = len - n;   // the last place it may start
    std::size_t i = 0;
#if defined(__SSE2__)
    using namespace byte_scan;
    const __m128i first = _mm_set1_epi8(needle[0]), second = _mm_set1_epi8(needle[1]);
    for (; i + 17 <= len; i += 16) {   // the blocks at i and i + 1 lie within hay
        unsigned found = mask_of(_mm_and_si128(_mm_cmpeq_epi8(block_at(hay + i), first),
                                               _mm_cmpeq_epi8(block_at(hay + i + 1), second)));
        for (; found != 0; found &= found - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(found));
            if (at <= last && std::memcmp(hay + at + 2, needle + 2, n - 2) == 0) return hay + at;
        }
    }
#endif
    for (; i <= last; ++i)
        if (hay[i] == needle[0] && hay[i + 1] == needle[1] && std::memcmp(hay + i + 2, needle + 2, n - 2) == 0)
            return hay + i;
    return nullptr;
}
