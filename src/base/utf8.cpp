/*
 * Converts between UTF-8 bytes and code points, measures text in screen columns and maps
 * characters to and from code page 437. utf8_decode holds the rules for a well-formed character,
 * and validation, cutting and the lenient decode_client_char call it; utf8_incomplete repeats its
 * limits and must agree with it. Width measuring walks a text through decode_client_char, so a bad
 * byte counts as its code-page-437 glyph, then looks each code point up in two sorted range
 * tables.
 */
#include "base/utf8.h"
// The width table follows the East Asian Wide and Fullwidth blocks and the emoji blocks;
// combining marks are the common Unicode blocks of them plus the zero-width joiners.

#include <algorithm>
#include <iterator>

// *cp is written only on success; after a 0 it holds what it held before, so callers test the
// length first.
int utf8_decode(const char* text, std::size_t len, char32_t* cp) {
    if (len == 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    unsigned char lead = s[0];
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    }
    int need;
    char32_t value;
    char32_t least;
    // Bytes 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only begin overlong forms,
    // and leads from 0xF5 up would pass U+10FFFF, so these fall through to the refusal.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (len < static_cast<std::size_t>(need)) return 0;
    for (int i = 1; i < need; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (s[i] & 0x3F);
    }
    // least is the smallest value that needs this many bytes. E0 80 AF gathers to 0x2F, below
    // 0x800, so this long spelling of a slash is refused.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *cp = value;
    return need;
}

bool utf8_incomplete(const char* text, std::size_t len) {
    if (len == 0 || len >= 4) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // The same lead ranges as in utf8_decode: if they differed, a start could be awaited that
    // never decodes.
    int need = s[0] >= 0xC2 && s[0] <= 0xDF ? 2 : s[0] >= 0xE0 && s[0] <= 0xEF ? 3 : s[0] >= 0xF0 && s[0] <= 0xF4 ? 4 : 0;
    if (need == 0 || len >= static_cast<std::size_t>(need)) return false;
    for (std::size_t i = 1; i < len; ++i)
        if ((s[i] & 0xC0) != 0x80) return false;
    // The second byte narrows the range: no overlong forms, surrogates or values past U+10FFFF.
    if (len >= 2) {
        if (s[0] == 0xE0 && s[1] < 0xA0) return false;
        // ED A0 would already mean 0xD800 or more, the first surrogate; ED 9F still leads to at
        // most U+D7FF.
        if (s[0] == 0xED && s[1] > 0x9F) return false;
        if (s[0] == 0xF0 && s[1] < 0x90) return false;
        if (s[0] == 0xF4 && s[1] > 0x8F) return false;
    }
    return true;
}

bool utf8_valid(const char* text, std::size_t len) {
    std::size_t i = 0;
    while (i < len) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        int n = utf8_decode(text + i, len - i, &cp);
        if (n == 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

int utf8_encode(char32_t cp, char* out) {
    // Replaced before the length is chosen, so the result is never 0: a surrogate comes out as the
    // three bytes EF BF BD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = replacement_char;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        // The lead holds the bits above the low six: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the
        // bytes C3 A9.
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void utf8_append_multibyte(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(utf8_encode(cp, bytes)));
}

namespace {
struct char_range {
    char32_t first, last;
};
}  // namespace

// in_ranges halves this table and wide_ranges, so their entries must stay in ascending order
// without overlap; one out of place could hide its neighbours.
static constexpr char_range combining_ranges[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711},
    {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x0900, 0x0902}, {0x093C, 0x093C}, {0x0941, 0x0948},
    {0x094D, 0x094D}, {0x0951, 0x0957}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
    {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
    {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

static constexpr char_range wide_ranges[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202},
    {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t n>
static bool in_ranges(const char_range (&ranges)[n], char32_t cp) {
    const char_range* end = ranges + n;
    // Finds the first range that begins after cp; only the one before it can hold cp. For 0x0350
    // that is 0x0300 to 0x036F, which holds it; 0x0400 reaches the same range and fails on last.
    const char_range* it = std::upper_bound(ranges, end, cp, [](char32_t v, const char_range& r) { return v < r.first; });
    return it != ranges && cp <= std::prev(it)->last;
}

int char_width(char32_t cp) {
    if (cp < 0x300) return 1;
    // Asked before the wide table because some marks lie in both: 0x302A is inside 0x2E80 to
    // 0x303E and must still take no column.
    if (in_ranges(combining_ranges, cp)) return 0;
    if (cp >= 0x1100 && in_ranges(wide_ranges, cp)) return 2;
    return 1;
}

int utf8_text_width(const char* text, std::size_t len) {
    int width = 0;
    std::size_t i = 0;
    while (i < len) {
        char32_t cp;
        // At least one byte is used here even for malformed text, so the loop ends.
        int n = decode_client_char(text + i, len - i, &cp);
        width += char_width(cp);
        i += static_cast<std::size_t>(n);
    }
    return width;
}

std::size_t utf8_safe_cut(const char* text, std::size_t len, std::size_t limit) {
    if (limit >= len) return len;
    std::size_t cut = limit;
    // Step back over continuation bytes to the lead byte, if one within three bytes claims them.
    for (std::size_t back = 0; back < 4 && cut > 0; ++back) {
        unsigned char b = static_cast<unsigned char>(text[cut]);
        if ((b & 0xC0) != 0x80) break;
        --cut;
    }
    char32_t cp;
    // A character that reaches past limit moves the cut back to its lead. With "a", E2 82 AC and
    // limit 3, cut steps to 1, the decoded length 3 exceeds 2, and 1 is returned. Bytes that do
    // not decode are cut at limit, since there is no character to keep whole.
    if (cut < limit && utf8_decode(text + cut, len - cut, &cp) > static_cast<int>(limit - cut)) return cut;
    return limit;
}

// Indexed by the byte as an unsigned value, since a signed char above 0x7F would index below zero.
const char32_t cp437_chars[256] = {
    U' ',   0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

int cp437_byte(char32_t cp) {
    // Printable ASCII maps to itself, and a space is answered here as 32, so the loop can leave
    // out byte 0, whose entry is also a space.
    if (cp >= 32 && cp < 127) return static_cast<int>(cp);
    for (int b = 1; b < 256; ++b)
        if (cp437_chars[b] == cp && b != 32) return b;
    return -1;
}

int decode_client_char(const char* text, std::size_t len, char32_t* cp) {
    // len must be at least 1, since the fallback reads text[0]. C3 A9 gives U+00E9 and uses two
    // bytes; a lone 0x82 does not decode and gets the same character from the table, using one.
    int n = utf8_decode(text, len, cp);
    // Control bytes show their pictures: a cell write never interprets them.
    if (n > 0 && *cp >= 32 && *cp != 127) return n;
    *cp = cp437_chars[static_cast<unsigned char>(text[0])];
    return 1;
}
