// The argument scanners: words, the two rest scanners, braced arguments and prefixes.
#include "command/arguments.h"
#include "command/scan.h"

#include <cstring>
#include <string>

#include "base/settings.h"
#include "base/text.h"
#include "support/fixture.h"

namespace {

using scanner = const char* (*)(const char*, char*);

// One scanner call: the input, the text it should copy out, and where it should stop. The offset
// counts characters of the input, so dropped quotes and escapes are included in it.
struct scan_case {
    const char* src;
    const char* taken;
    std::size_t stop;  // offset into src of the returned position
};

// Runs a scanner with the common signature over a table. The count is passed separately because
// the array arrives as a plain pointer.
void check_scanner(const char* name, scanner scan, const scan_case* cases, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const scan_case& c = cases[i];
        char dst[text_cap];
        // With Z in every byte, a scanner that failed to end its text with a null would show up as
        // trailing Z's.
        std::memset(dst, 'Z', sizeof dst);
        const char* stop = scan(c.src, dst);
        EXPECT_STREQ(dst, c.taken) << name << " on [" << c.src << "]";
        EXPECT_EQ(static_cast<std::size_t>(stop - c.src), c.stop) << name << " on [" << c.src << "]";
    }
}

}  // namespace

// The empty text is a prefix of any keyword, the empty one included, and matching is
// case-sensitive. Skipping stops at the terminator when only blanks are left.
TEST(scan, skip_spaces_and_prefixes) {
    const char* text = " \t\n\v\f\rx ";
    EXPECT_EQ(skip_spaces(text), text + 6);
    const char* blank = "   ";
    EXPECT_EQ(skip_spaces(blank), blank + 3);
    const char* high = "\xa0x";  // bytes above 127 are no white space
    EXPECT_EQ(skip_spaces(high), high);

    struct { const char* typed; const char* keyword; bool result; } cases[] = {
        {"", "action", true},      {"al", "alias", true},     {"alias", "alias", true},
        {"aliases", "alias", false}, {"Alias", "alias", false}, {"ACTION", "action", false},
        {"x", "", false},          {"", "", true},            {"alx", "alias", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_prefix_of(c.typed, c.keyword), c.result) << c.typed << " / " << c.keyword;
}

// A word ends at a space or a semicolon, not at a tab, and braces do not hold it together. Quotes
// may open and close in mid-word and are dropped: x"y z"w gives xy zw and stops at 7, counting
// both quotes. A backslash makes the next character plain text, and one at the very end is simply
// dropped. An open quote runs to the end of the input.
TEST(scan, get_word) {
    const scan_case cases[] = {
        {"  look north", "look", 6},
        {"\"two words\" more", "two words", 11},
        {"a\\;b c", "a;b", 4},
        {"a\\ b c", "a b", 4},
        {"a\\\"b", "a\"b", 4},
        {"a;b", "a", 1},
        {"\"a;b\";c", "a;b", 5},
        {"a\tb c", "a\tb", 3},
        {"{a b}", "{a", 2},
        {"end\\", "end", 4},
        {"", "", 0},
        {"   ", "", 3},
        {"\"open quote; stays", "open quote; stays", 18},
        {"x\"y z\"w v", "xy zw", 7},
    };
    check_scanner("get_word", get_word, cases, std::size(cases));
}

TEST(scan, rest_scanners_differ_on_escapes_and_surplus_braces) {
    // get_rest removes the backslashes and splits only where opening and closing braces balance
    // exactly. In "a}b;c" the count is -1 at the semicolon, so the whole text is taken.
    const scan_case rest[] = {
        {"north;south", "north", 5},
        {"{a;b};c", "{a;b}", 5},
        {"  say hi", "say hi", 8},
        {"say a\\;b;smile", "say a;b", 8},
        {"a}b;c", "a}b;c", 5},
        {"a\\{b;c", "a{b", 4},
        {"a\\}b;c", "a}b", 4},
        {"end\\", "end", 4},
        {"x{{;}};y", "x{{;}}", 6},
        {"", "", 0},
    };
    check_scanner("get_rest", get_rest, rest, std::size(rest));
    // get_command_text keeps the backslashes for a later scanner and splits wherever the count is
    // zero or below. In "a}}{b;c" it runs -1, -2, -1 and the semicolon ends the command; in
    // "a}{{b;c" it runs -1, 0, 1 and the semicolon is text.
    const scan_case command[] = {
        {"north;south", "north", 5},
        {"{a;b};c", "{a;b}", 5},
        {"say a\\;b;smile", "say a\\;b", 8},
        {"a}b;c", "a}b", 3},
        {"a}}{b;c", "a}}{b", 5},
        {"a}{{b;c", "a}{{b;c", 7},
        {"a\\{b;c", "a\\{b", 4},
        {"end\\", "end\\", 4},
        {"x{{;}};y", "x{{;}}", 6},
    };
    check_scanner("get_command_text", get_command_text, command, std::size(command));
}

// A braced argument gives the same result for either value of whole. Without braces, whole decides
// between the rest of the command and a single word. Inner braces are counted, so "{a{b}c}" yields
// a{b}c, and after a double backslash the brace does close the group. If the closing brace is
// missing, everything up to the end is taken and the error is raised.
TEST_F(client_test, take_braced_arg) {
    struct { const char* src; int whole; const char* taken; std::size_t stop; bool complaint; } cases[] = {
        {"  {say hi; smile} rest", 1, "say hi; smile", 17, false},
        {"{}x", 0, "", 2, false},
        {"{a{b}c} d", 0, "a{b}c", 7, false},
        // An escaped brace is text: it neither ends nor opens a group, and keeps its escape.
        {"{a\\}b\"c;d} e", 0, "a\\}b\"c;d", 10, false},
        {"{a\\{b} x", 0, "a\\{b", 6, false},
        {"{a{\\}}b} x", 0, "a{\\}}b", 8, false},
        {"{a\\\\}b", 0, "a\\\\", 5, false},
        {"{a\\}", 0, "a\\}", 4, true},
        {"{x\\;\"y\"}", 1, "x\\;\"y\"", 8, false},
        {"word more", 0, "word", 4, false},
        {"say a\\;b;c", 1, "say a;b", 8, false},
        {"{abc", 0, "abc", 4, true},
        {"{a{b}", 1, "a{b}", 5, true},
        {"", 1, "", 0, false},
    };
    for (const auto& c : cases) {
        reset_client();
        // The scanner reports the unmatched brace and shows nothing...
        char dst[text_cap];
        // Starts as the opposite of the expected answer, so the scanner has to write the flag in
        // both cases and not only on an error.
        bool unmatched = !c.complaint;
        const char* stop = scan_braced_arg(c.src, dst, c.whole, &unmatched);
        EXPECT_STREQ(dst, c.taken) << c.src;
        EXPECT_EQ(static_cast<std::size_t>(stop - c.src), c.stop) << c.src;
        EXPECT_EQ(unmatched, c.complaint) << c.src;
        EXPECT_TRUE(shown_lines().empty()) << c.src;
        // ...and the handlers' form shows it, once, reading the same.
        stop = take_braced_arg(c.src, dst, c.whole);
        EXPECT_STREQ(dst, c.taken) << c.src;
        EXPECT_EQ(static_cast<std::size_t>(stop - c.src), c.stop) << c.src;
        std::vector<std::string> expected;
        if (c.complaint) expected.push_back("#Unmatched braces error!");
        EXPECT_EQ(shown_lines(), expected) << c.src;
    }
}

// Source and target may be the same buffer because the scanners only drop characters: the place
// being written never gets ahead of the place being read.
TEST(scan, scanners_work_in_place) {
    struct { const char* src; int whole; const char* taken; } cases[] = {
        {"  {inner {x} text}", 1, "inner {x} text"},
        {"  a\\;b\\\\c d", 1, "a;b\\c d"},
        {"\"q w\" e", 0, "q w"},
    };
    for (const auto& c : cases) {
        char buf[text_cap];
        copy_text(buf, sizeof buf, c.src);
        take_braced_arg(buf, buf, c.whole);
        EXPECT_STREQ(buf, c.taken) << c.src;
    }
    char buf[text_cap];
    copy_text(buf, sizeof buf, "  a\\;b;c");
    get_rest(buf, buf);
    EXPECT_STREQ(buf, "a;b");
}

// The source is line_max_chars long including its two braces, which leaves line_max_chars - 2
// characters of text, and the scan must end on the terminator.
TEST(scan, a_full_buffer_is_taken_whole) {
    std::string src = "{" + std::string(line_max_chars - 2, 'x') + "}";
    char dst[text_cap];
    const char* stop = take_braced_arg(src.c_str(), dst, 0);
    EXPECT_EQ(std::strlen(dst), line_max_chars - 2);
    EXPECT_EQ(*stop, '\0');
    // The longest text that can come out: a word without braces fills all line_max_chars, and
    // text_cap must still have room for the null after it.
    std::string word(line_max_chars, 'w');
    get_word(word.c_str(), dst);
    EXPECT_EQ(std::string(dst), word);
}
