// The bounded text helpers at the edge of their buffers.
#include "base/text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(text, copy_truncates_and_terminates) {
    // The terminator takes one byte, so text_cap - 1 characters are the most that fit whole; at
    // text_cap the last one is lost and the result is false.
    struct { std::size_t len; bool whole; } cases[] = {{text_cap - 1, true}, {text_cap, false}, {text_cap + 1, false}};
    for (const auto& c : cases) {
        std::string src(c.len, 'x');
        char dst[text_cap];
        EXPECT_EQ(copy_text(dst, sizeof dst, src.c_str()), c.whole) << c.len;
        EXPECT_EQ(std::strlen(dst), std::min(c.len, text_cap - 1)) << c.len;
    }
}

TEST(text, append_and_format_stop_at_the_end) {
    char small[8] = "abc";
    EXPECT_TRUE(append_text(small, sizeof small, "def"));
    EXPECT_STREQ(small, "abcdef");
    // Six characters plus two and the terminator need nine bytes of eight, so only the g goes in.
    // The buffer is then full and the next append changes nothing.
    EXPECT_FALSE(append_text(small, sizeof small, "gh"));
    EXPECT_STREQ(small, "abcdefg");
    EXPECT_FALSE(append_text(small, sizeof small, "z"));
    EXPECT_STREQ(small, "abcdefg");

    char out[6];
    EXPECT_EQ(format_text(out, sizeof out, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(out, "12-ab");
    // The result is the length stored, 5, not the 7 that snprintf would report.
    EXPECT_EQ(format_text(out, sizeof out, "%s", "toolong"), 5);
    EXPECT_STREQ(out, "toolo");
}

TEST(text, dup_string_is_an_independent_copy) {
    char src[] = "kill";
    auto copy = dup_string(src);
    src[0] = 'f';
    EXPECT_STREQ(copy.get(), "kill");
}

}  // namespace
