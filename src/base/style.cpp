#include "base/style.h"
// Styles and their two older forms: the PC attribute byte and the 16-colour palette.

#include <array>

// PC colour numbers run blue, green, cyan, red; terminal ones red, green, yellow, blue.
static constexpr std::uint8_t pc_to_palette[8] = {0, 4, 2, 6, 1, 5, 3, 7};
static constexpr std::uint8_t palette_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

colour palette_colour(int index) {
    colour c;
    c.kind = colour_kind::palette;
    c.index = static_cast<std::uint8_t>(index & 255);
    return c;
}

colour rgb_colour(int r, int g, int b) {
    colour c;
    c.kind = colour_kind::rgb;
    c.r = static_cast<std::uint8_t>(r & 255);
    c.g = static_cast<std::uint8_t>(g & 255);
    c.b = static_cast<std::uint8_t>(b & 255);
    return c;
}

static text_style compute_pc_style(unsigned char attr) {
    text_style s;
    int fg = attr & 7;
    int bg = (attr >> 4) & 7;
    // Light grey on black is the normal text: the terminal's own colours.
    if (fg != 7) s.fg = palette_colour(pc_to_palette[fg]);
    if (bg != 0) s.bg = palette_colour(pc_to_palette[bg]);
    if (attr & 8) s.flags |= style_bold;
    if (attr & 128) s.flags |= style_blink;
    return s;
}

// Every line drawn asks for its attribute's style: the 256 of them are made once.
text_style style_from_pc_attribute(unsigned char attr) {
    static const std::array<text_style, 256> styles = [] {
        std::array<text_style, 256> all{};
        for (int a = 0; a < 256; ++a) all[static_cast<std::size_t>(a)] = compute_pc_style(static_cast<unsigned char>(a));
        return all;
    }();
    return styles[attr];
}

// The PC number (0-7) nearest to a colour, and whether it is a bright one.
static int pc_number(const colour& c, int standard, bool* bright) {
    int index = 0;
    switch (c.kind) {
    case colour_kind::standard: return standard;
    case colour_kind::palette: index = c.index; break;
    case colour_kind::rgb: index = nearest_palette(c.r, c.g, c.b, 16); break;
    }
    if (index >= 16) {
        int r, g, b;
        palette_rgb(index, &r, &g, &b);
        index = nearest_palette(r, g, b, 16);
    }
    if (index >= 8) *bright = true;
    return palette_to_pc[index & 7];
}

unsigned char pc_attribute_of(const text_style& style) {
    bool bright = (style.flags & style_bold) != 0;
    bool ignored = false;
    int fg = pc_number(style.fg, 7, &bright);
    int bg = pc_number(style.bg, 0, &ignored);
    int attr = fg | (bright ? 8 : 0) | (bg << 4) | ((style.flags & style_blink) ? 128 : 0);
    return static_cast<unsigned char>(attr);
}

void palette_rgb(int index, int* r, int* g, int* b) {
    static constexpr std::uint8_t base16[16][3] = {
        {0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},   {0, 0, 238},   {205, 0, 205},
        {0, 205, 205},   {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
        {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    index &= 255;
    if (index < 16) {
        *r = base16[index][0];
        *g = base16[index][1];
        *b = base16[index][2];
    } else if (index < 232) {
        // The 6 x 6 x 6 cube: levels 0, 95, 135, 175, 215, 255.
        int n = index - 16;
        auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
        *r = level(n / 36);
        *g = level((n / 6) % 6);
        *b = level(n % 6);
    } else {
        *r = *g = *b = 8 + (index - 232) * 10;
    }
}

int nearest_palette(int r, int g, int b, int count) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < count && i < 256; ++i) {
        int pr, pg, pb;
        palette_rgb(i, &pr, &pg, &pb);
        long d = static_cast<long>(pr - r) * (pr - r) + static_cast<long>(pg - g) * (pg - g) +
                 static_cast<long>(pb - b) * (pb - b);
        if (best_distance < 0 || d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}
