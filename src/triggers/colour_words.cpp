/*
 * Parses a comma-separated colour description into one text_style. named_colour_style loops over
 * the items, read_item takes an attribute or colours from the shared cursor, and read_colour turns
 * one or two words into a colour. Flags add up over the items, while a later colour replaces an
 * earlier one. One bad or empty item rejects the whole word, so a half-filled style is not
 * returned.
 */
#include "triggers/colour_words.h"
// The words are read from a cursor that skips blanks; every item must be used up to its comma.

#include <cstring>
#include <string_view>

namespace {

struct word_reader {
    const char* at;

    void skip_blanks() {
        while (*at == ' ' || *at == '\t') ++at;
    }
    // The next word: letters, digits, ':' and '#'; empty at a comma or the end.
    std::string_view word() {
        skip_blanks();
        const char* start = at;
        while (*at && *at != ',' && *at != ' ' && *at != '\t') ++at;
        return {start, static_cast<std::size_t>(at - start)};
    }
    // Puts the cursor back, so read_item can choose a branch before using up the word.
    std::string_view peek() {
        const char* keep = at;
        std::string_view w = word();
        at = keep;
        return w;
    }
};

// Only typed is lowered, so name must be given in lower case.
bool same_name(std::string_view typed, const char* name) {
    if (typed.size() != std::strlen(name)) return false;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        char c = typed[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

constexpr const char* colour_names[8] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};

struct attribute_name {
    const char* name;
    std::uint16_t flag;
};
constexpr attribute_name attribute_names[] = {
    {"bold", style_bold},       {"italic", style_italic}, {"underline", style_underline},
    {"reverse", style_reverse}, {"blink", style_blink},   {"faint", style_faint}};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<colour> basic_colour(std::string_view w, int offset) {
    for (int i = 0; i < 8; ++i)
        if (same_name(w, colour_names[i])) return palette_colour(i + offset);
    return std::nullopt;
}

// One colour: a name, "bright" and a name, default, 256:N (N 0-255) or #rrggbb.
std::optional<colour> read_colour(word_reader& in) {
    std::string_view w = in.word();
    if (w.empty()) return std::nullopt;
    if (same_name(w, "default")) return colour{};
    // With nothing after "bright" the next word is empty, matches no name and gives no colour.
    // "bright red" is 1 + 8, palette entry 9.
    if (same_name(w, "bright")) return basic_colour(in.word(), 8);
    if (auto c = basic_colour(w, 0)) return c;
    // Five to seven characters leave one to three digits, so n stays at most 999 and cannot
    // overflow before the range check.
    if (w.size() > 4 && w.substr(0, 4) == "256:" && w.size() <= 7) {
        int n = 0;
        for (char d : w.substr(4)) {
            if (d < '0' || d > '9') return std::nullopt;
            n = n * 10 + (d - '0');
        }
        if (n > 255) return std::nullopt;
        return palette_colour(n);
    }
    if (w.size() == 7 && w[0] == '#') {
        int v[6];
        for (int i = 0; i < 6; ++i)
            if ((v[i] = hex_digit(w[i + 1])) < 0) return std::nullopt;
        // Each pair of digits makes one channel: #ff8000 gives 15 * 16 + 15 = 255, 8 * 16 + 0 =
        // 128 and 0.
        return rgb_colour(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    }
    return std::nullopt;
}

// One item up to its comma or the end, into the style; false when it is not one.
bool read_item(word_reader& in, text_style& style) {
    std::string_view first = in.peek();
    for (const auto& a : attribute_names)
        if (same_name(first, a.name)) {
            in.word();
            style.flags |= a.flag;
            return true;
        }
    // An item that starts with "on" leaves the foreground as earlier items set it.
    if (!same_name(first, "on")) {
        auto fg = read_colour(in);
        if (!fg) return false;
        style.fg = *fg;
        if (!same_name(in.peek(), "on")) return true;
    }
    in.word();  // "on"
    auto bg = read_colour(in);
    if (!bg) return false;
    style.bg = *bg;
    return true;
}

}  // namespace

std::optional<text_style> named_colour_style(const char* word) {
    word_reader in{word};
    text_style style;
    for (;;) {
        if (!read_item(in, style)) return std::nullopt;
        in.skip_blanks();
        if (*in.at == '\0') return style;
        // Anything left over before the comma, as in "red blue", makes the word invalid.
        if (*in.at != ',') return std::nullopt;
        // After a trailing comma the next read_item finds an empty word and fails.
        ++in.at;
    }
}
