// Styles: the PC attribute's meaning, the nearest palette colour, and style runs.
#include "base/style.h"

#include <gtest/gtest.h>

#include "base/styled.h"

namespace {

TEST(style, pc_attributes_map_to_styles_and_back) {
    struct { unsigned char attr; colour fg, bg; std::uint16_t flags; } cases[] = {
        {7, {}, {}, 0},
        {15, {}, {}, style_bold},
        {112, palette_colour(0), palette_colour(7), 0},
        {240, palette_colour(0), palette_colour(7), style_blink},
        {8, palette_colour(0), {}, style_bold},
        {1, palette_colour(4), {}, 0},        // PC blue is terminal colour 4
        {0x1E, palette_colour(3), palette_colour(4), style_bold},
        {0x4e, palette_colour(3), palette_colour(1), style_bold},
    };
    for (const auto& c : cases) {
        text_style s = style_from_pc_attribute(c.attr);
        EXPECT_EQ(s.fg, c.fg) << int(c.attr);
        EXPECT_EQ(s.bg, c.bg) << int(c.attr);
        EXPECT_EQ(s.flags, c.flags) << int(c.attr);
        EXPECT_EQ(pc_attribute_of(s), c.attr);
    }
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(pc_attribute_of(style_from_pc_attribute(static_cast<unsigned char>(a))), a);
}

TEST(style, nearest_palette_colours) {
    struct { int r, g, b, count, index; } cases[] = {
        {255, 0, 0, 256, 9}, {255, 0, 0, 16, 9}, {200, 10, 10, 16, 1}, {95, 135, 175, 256, 67},
        {128, 128, 128, 256, 244}, {127, 127, 127, 256, 8}, {0, 0, 0, 8, 0}, {18, 18, 18, 256, 233},
    };
    for (const auto& c : cases) EXPECT_EQ(nearest_palette(c.r, c.g, c.b, c.count), c.index) << c.r << "," << c.g << "," << c.b;
    // A 24-bit or 256-colour style still gives a sensible PC attribute (bright red).
    text_style red;
    red.fg = rgb_colour(250, 0, 0);
    EXPECT_EQ(pc_attribute_of(red), 12);
    red.fg = palette_colour(196);
    EXPECT_EQ(pc_attribute_of(red), 12);
}

TEST(styled_text, spans_keep_the_styles_around_them) {
    text_style red, blue, bold;
    red.fg = palette_colour(1);
    blue.fg = palette_colour(4);
    bold.flags = style_bold;
    style_runs runs;
    style_push(runs, 0, red);
    style_push(runs, 5, blue);
    style_push(runs, 5, blue);  // the same run again changes nothing
    style_push(runs, 8, blue);
    ASSERT_EQ(runs.size(), 2u);
    style_span(runs, 3, 7, bold);
    struct { std::size_t at; text_style style; } cases[] = {{0, red}, {2, red}, {3, bold}, {6, bold}, {7, blue}, {100, blue}};
    for (const auto& c : cases) EXPECT_EQ(style_at(runs, c.at), c.style) << c.at;
    style_cut(runs, 7);
    EXPECT_EQ(style_at(runs, 7), bold);
    style_runs plain;
    style_push(plain, 0, text_style{});
    EXPECT_TRUE(plain.empty());
}


// Spans over every small run layout give exactly the runs a byte-by-byte model gives: each
// byte's style, the span painted over, and a run wherever the style changes. The last byte
// stays outside every span, so the run after a span shows in the model too.
TEST(styled_text, spans_give_the_fewest_runs_for_every_layout) {
    constexpr std::size_t length = 6;
    text_style looks[3];
    looks[1].fg = palette_colour(1);
    looks[2].flags = style_bold;
    auto runs_of = [&](const int (&bytes)[length]) {
        style_runs runs;
        for (std::size_t i = 0; i < length; ++i) style_push(runs, i, looks[bytes[i]]);
        return runs;
    };
    auto same = [](const style_runs& a, const style_runs& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].start != b[i].start || !(a[i].style == b[i].style)) return false;
        return true;
    };
    for (int code = 0; code < 729; ++code) {   // 3 looks for each of 6 bytes
        int bytes[length];
        for (std::size_t i = 0, c = static_cast<std::size_t>(code); i < length; ++i, c /= 3) bytes[i] = static_cast<int>(c % 3);
        for (std::size_t from = 0; from < length - 1; ++from)
            for (std::size_t to = from + 1; to < length; ++to)
                for (int look = 0; look < 3; ++look) {
                    style_runs runs = runs_of(bytes);
                    style_span(runs, from, to, looks[look]);
                    int painted[length];
                    for (std::size_t i = 0; i < length; ++i) painted[i] = i >= from && i < to ? look : bytes[i];
                    ASSERT_TRUE(same(runs, runs_of(painted))) << code << " " << from << "-" << to << " " << look;
                }
    }
}

}  // namespace
