// The eight-at-a-time search finds the first wanted byte wherever it lies in a word, for
// every byte value next to every other (a borrow between bytes must not find a false one);
// the printable test sees one odd byte at any place of any length, the last word included;
// the short copy copies exactly its bytes.
#include "base/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

TEST(byte_scan, finds_the_first_wanted_byte_at_every_offset_among_all_values) {
    const unsigned char wanted[][2] = {{'\n', '\r'}, {0, 255}, {0x7f, 0x80}};
    for (const auto& pair : wanted) {
        for (int filler = 0; filler < 256; ++filler) {
            if (filler == pair[0] || filler == pair[1]) continue;
            // 43 bytes: two blocks of sixteen, a word of eight and three single bytes.
            for (std::size_t at = 0; at < 43; ++at) {
                std::string text(43, static_cast<char>(filler));
                const std::size_t expected = at < text.size() - 1 ? at : text.size();
                if (expected < text.size()) text[at] = static_cast<char>(pair[at % 2]);
                // A byte one below or above a wanted one just before it, where a borrow would carry.
                if (at > 0) text[at - 1] = static_cast<char>(pair[0] + 1);
                // The other wanted byte soon after, in the same word: the first one counts.
                if (at + 2 < text.size()) text[at + 2] = static_cast<char>(pair[(at + 1) % 2]);
                std::size_t naive = text.size();
                for (std::size_t i = 0; i < text.size(); ++i)
                    if (static_cast<unsigned char>(text[i]) == pair[0] || static_cast<unsigned char>(text[i]) == pair[1]) {
                        naive = i;
                        break;
                    }
                ASSERT_EQ(find_either_byte(text.data(), text.size(), pair[0], pair[1]), naive)
                    << "filler " << filler << " at " << at;
                ASSERT_EQ(byte_scan::bytes_below(byte_scan::ones * static_cast<unsigned>(filler), 0x20) != 0, filler < 0x20);
            }
        }
    }
}

TEST(byte_scan, printable_ascii_sees_any_unprintable_byte_at_any_place_of_any_length) {
    for (std::size_t len = 0; len <= 25; ++len)
        for (int odd = 0; odd < 256; ++odd)
            for (std::size_t at = 0; at < len; ++at) {
                std::string text(len, '~');
                for (std::size_t i = 0; i < len; ++i) text[i] = static_cast<char>(0x20 + (i * 7) % 0x5f);
                text[at] = static_cast<char>(odd);
                const bool printable = odd >= 0x20 && odd <= 0x7e;
                ASSERT_EQ(printable_ascii(text.data(), len), printable) << "len " << len << " byte " << odd << " at " << at;
                ASSERT_EQ(printable_span(text.data(), len), printable ? len : at) << "len " << len << " byte " << odd;
                // A second unprintable byte after it, in the same word or block: the first one counts.
                if (at + 2 < len) {
                    text[at + 2] = static_cast<char>(odd % 2 ? 0x00 : 0xff);
                    ASSERT_EQ(printable_span(text.data(), len), printable ? at + 2 : at) << "len " << len << " byte " << odd;
                }
            }
    EXPECT_TRUE(printable_ascii("", 0));
    // Only the given bytes are read: what lies after them does not count.
    EXPECT_TRUE(printable_ascii("abcdefgh\x01", 8));
    EXPECT_TRUE(printable_ascii("abc\x01", 3));
}

TEST(byte_scan, find_text_agrees_with_a_plain_search_on_every_length_and_place) {
    // Haystacks of a few letters, so the needle's first two bytes stand in many places.
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 20000; ++round) {
        std::string hay(next() % 50, ' ');
        for (char& c : hay) c = static_cast<char>('a' + next() % 3);
        std::string needle(next() % 6, ' ');
        for (char& c : needle) c = static_cast<char>('a' + next() % 3);
        const char* found = find_text(hay.data(), hay.size(), needle.data(), needle.size());
        const std::size_t expected = std::string_view(hay).find(needle);
        ASSERT_EQ(found ? static_cast<std::size_t>(found - hay.data()) : std::string::npos, expected)
            << "'" << needle << "' in '" << hay << "'";
    }
    // Only the len bytes count, not what lies after them.
    const char* short_text = "xyzab";
    EXPECT_EQ(find_text(short_text, 4, "ab", 2), nullptr);
    const char* long_text = "xxxxxxxxxxxxxxxxxxab";
    EXPECT_EQ(find_text(long_text, 19, "ab", 2), nullptr);
    EXPECT_EQ(find_text(long_text, 20, "ab", 2), long_text + 18);
}

TEST(byte_scan, text_byte_span_stops_at_the_first_control_byte_or_del_and_sees_high_bytes) {
    for (std::size_t len = 0; len <= 40; ++len)
        for (int odd = 0; odd < 256; ++odd)
            for (std::size_t at = 0; at < len; at += (len > 20 ? 3 : 1)) {
                std::string text(len, 'a');
                text[at] = static_cast<char>(odd);
                // A second odd byte soon after: a high one, or a stop after a high one.
                if (at + 2 < len) text[at + 2] = odd % 2 ? '\x01' : '\xe9';
                std::size_t span = 0;
                bool high = false;
                while (span < len && static_cast<unsigned char>(text[span]) >= 0x20 && text[span] != 0x7f)
                    high |= static_cast<unsigned char>(text[span++]) >= 0x80;
                bool seen = false;
                ASSERT_EQ(text_byte_span(text.data(), len, &seen), span) << "len " << len << " byte " << odd << " at " << at;
                ASSERT_EQ(seen, high) << "len " << len << " byte " << odd << " at " << at;
            }
    // A high byte after the stop is not seen; nor one past the given bytes.
    bool seen = false;
    EXPECT_EQ(text_byte_span("abcdefghijklmnopqr\x01\xc3", 20, &seen), 18u);
    EXPECT_FALSE(seen);
    EXPECT_EQ(text_byte_span("abcdefgh\xc3", 8, &seen), 8u);
    EXPECT_FALSE(seen);
}

TEST(byte_scan, copy_bytes_copies_every_length_exactly_and_nothing_around_it) {
    // Each length up to past four blocks, from every alignment: the overlapping last block and
    // the short ways of one to fifteen bytes leave the bytes before and after untouched.
    std::string source(96, '\0');
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
    for (std::size_t count = 0; count <= 70; ++count)
        for (std::size_t at = 0; at < 8; ++at) {
            std::string dst(96, '#');
            copy_bytes(dst.data() + at, source.data() + at, count);
            std::string expected(96, '#');
            expected.replace(at, count, source, at, count);
            ASSERT_EQ(dst, expected) << count << " bytes at " << at;
        }
}
