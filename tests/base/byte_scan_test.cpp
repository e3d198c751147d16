// The eight-at-a-time search finds the first wanted byte wherever it lies in a word, for
// every byte value next to every other (a borrow between bytes must not find a false one).
#include "base/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

TEST(byte_scan, finds_the_first_wanted_byte_at_every_offset_among_all_values) {
    const unsigned char wanted[][2] = {{'\n', '\r'}, {0, 255}, {0x7f, 0x80}};
    for (const auto& pair : wanted) {
        for (int filler = 0; filler < 256; ++filler) {
            if (filler == pair[0] || filler == pair[1]) continue;
            for (std::size_t at = 0; at < 19; ++at) {
                std::string text(19, static_cast<char>(filler));
                const std::size_t expected = at < text.size() - 1 ? at : text.size();
                if (expected < text.size()) text[at] = static_cast<char>(pair[at % 2]);
                // A byte one below or above a wanted one just before it, where a borrow would carry.
                if (at > 0) text[at - 1] = static_cast<char>(pair[0] + 1);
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
