#pragma once
// How text looks: a foreground and a background colour (each the terminal's default, one of
// the 256 palette colours, or 24-bit RGB) and the attribute flags. A PC attribute byte, as the
// client's own texts and highlights give it, is one style among the rest.
#include <cstdint>
#include <cstring>

enum class colour_kind : std::uint8_t { standard, palette, rgb };

struct colour {
    colour_kind kind = colour_kind::standard;  // standard: the terminal's default colour
    std::uint8_t index = 0;                    // palette: 0-7 normal, 8-15 bright, 16-255 the cube and greys
    std::uint8_t r = 0, g = 0, b = 0;          // rgb
    bool operator==(const colour&) const = default;
};

// Attribute flags of a style.
constexpr std::uint16_t style_bold = 1 << 0;
constexpr std::uint16_t style_faint = 1 << 1;
constexpr std::uint16_t style_italic = 1 << 2;
constexpr std::uint16_t style_underline = 1 << 3;
constexpr std::uint16_t style_blink = 1 << 4;
constexpr std::uint16_t style_reverse = 1 << 5;
constexpr std::uint16_t style_hidden = 1 << 6;
constexpr std::uint16_t style_strike = 1 << 7;
constexpr std::uint16_t style_double_underline = 1 << 8;  // in place of style_underline
constexpr std::uint16_t style_overline = 1 << 9;

struct text_style {
    colour fg, bg;
    std::uint16_t flags = 0;
    std::uint16_t link = 0;   // the number of the OSC 8 link the text belongs to (base/links), 0: none
    // Compared as bytes (the struct has no padding): every drawn and kept cell compares its style.
    bool operator==(const text_style& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};
static_assert(sizeof(text_style) == 2 * sizeof(colour) + 2 * sizeof(std::uint16_t), "text_style has no padding");
// The default look (the terminal's colours, no flags, no link) as one object to compare
// with: a temporary made for a comparison is stored in overlapping pieces, which the
// comparison's wider reads then wait on.
inline constexpr text_style default_text_style{};

// A palette colour (0-255).
colour palette_colour(int index);
// A 24-bit colour.
colour rgb_colour(int r, int g, int b);
// The style of a PC attribute: low three bits the foreground (light grey is the default),
// bit 3 bold, the next three bits the background (black is the default), bit 7 blink.
text_style style_from_pc_attribute(unsigned char attr);
// The PC attribute nearest to a style (exact for every style made from one).
unsigned char pc_attribute_of(const text_style& style);
// The red, green and blue of a palette colour as xterm shows it by default.
void palette_rgb(int index, int* r, int* g, int* b);
// The palette colour nearest to an RGB value among the first `count` (16 or 256).
int nearest_palette(int r, int g, int b, int count);
