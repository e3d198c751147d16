// UTF-8 decoding of hostile bytes, column widths, safe cuts and the code-page-437 table.
#include "base/utf8.h"

#include <string>

#include <gtest/gtest.h>

#include "base/text.h"

namespace {

TEST(utf8, decode_accepts_characters_and_refuses_malformed_forms) {
    struct { const char* bytes; int length; char32_t cp; } cases[] = {
        {"A", 1, U'A'},
        {"\xc3\xa9", 2, 0xE9},              // é
        {"\xe4\xb8\xad", 3, 0x4E2D},        // 中
        {"\xf0\x9f\x98\x80", 4, 0x1F600},   // an emoji
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},  // the last character
        {"\xc0\xaf", 0, 0},                 // overlong slash
        {"\xe0\x80\xaf", 0, 0},             // overlong in three bytes
        {"\xed\xa0\x80", 0, 0},             // a surrogate
        {"\xf4\x90\x80\x80", 0, 0},         // past U+10FFFF
        {"\xe4\xb8", 0, 0},                 // truncated
        {"\x80", 0, 0},                     // a lone continuation byte
        {"\xc3\x41", 0, 0},                 // lead byte without its continuation
        {"\xff", 0, 0},
    };
    for (const auto& c : cases) {
        char32_t cp = 0;
        std::string bytes = c.bytes;
        EXPECT_EQ(utf8_decode(bytes.data(), bytes.size(), &cp), c.length) << bytes;
        if (c.length > 0) {
            EXPECT_EQ(cp, c.cp) << bytes;
            std::string back;
            utf8_append(back, cp);
            EXPECT_EQ(back, bytes);
        }
        EXPECT_EQ(utf8_valid(bytes.data(), bytes.size()), c.length == static_cast<int>(bytes.size())) << bytes;
    }
}

TEST(utf8, incomplete_is_only_a_valid_start) {
    struct { const char* bytes; bool incomplete; } cases[] = {
        {"\xe4", true}, {"\xe4\xb8", true}, {"\xf0\x9f\x98", true}, {"\xe0\x80", false},
        {"\xed\xa0", false}, {"\xc3\x41", false}, {"\x80", false}, {"a", false}, {"\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        EXPECT_EQ(utf8_incomplete(bytes.data(), bytes.size()), c.incomplete) << bytes;
    }
}

TEST(utf8, widths_of_scripts_and_marks) {
    struct { const char* text; int width; } cases[] = {
        {"abc", 3}, {"Привет", 6}, {"αβγ", 3}, {"中文", 4}, {"😀", 2}, {"e\xcc\x81", 1},
        {"한국", 4}, {"ｶ", 1}, {"Ａ", 2}, {"\xc3", 1},
    };
    for (const auto& c : cases) {
        std::string t = c.text;
        EXPECT_EQ(utf8_text_width(t.data(), t.size()), c.width) << t;
    }
}

TEST(utf8, cuts_never_split_a_character) {
    std::string t = "a中b";  // a, three bytes, b
    struct { std::size_t limit; std::size_t cut; } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {9, 5}};
    for (const auto& c : cases) EXPECT_EQ(utf8_safe_cut(t.data(), t.size(), c.limit), c.cut) << c.limit;
    // Stray continuation bytes are no character of their own: any cut among them is safe.
    std::string stray = "ab\x80\x80\x80\x80";
    EXPECT_EQ(utf8_safe_cut(stray.data(), stray.size(), 4), 4u);

    std::string long_text(text_cap - 2, 'x');
    long_text += "é";  // its second byte would be the one cut off
    char dst[text_cap];
    EXPECT_FALSE(copy_text(dst, sizeof dst, long_text.c_str()));
    EXPECT_EQ(std::string(dst), std::string(text_cap - 2, 'x'));
}

TEST(utf8, code_page_437_round_trip_and_client_text_fallback) {
    for (int b = 1; b < 256; ++b) {
        if (b == 32) continue;
        EXPECT_EQ(cp437_byte(cp437_chars[b]), b) << b;
    }
    EXPECT_EQ(cp437_byte(U'中'), -1);
    struct { const char* bytes; char32_t cp; int used; } cases[] = {
        {"\xc3\xa9", 0xE9, 2}, {"\xcd\xcd", 0x2550, 1}, {"\x1b", 0x2190, 1}, {"\x7f", 0x2302, 1}, {"\xb3", 0x2502, 1},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        char32_t cp = 0;
        EXPECT_EQ(decode_client_char(bytes.data(), bytes.size(), &cp), c.used) << bytes;
        EXPECT_EQ(cp, c.cp) << bytes;
    }
}

}  // namespace
