// Server bytes to styled text: SGR codes, dropped sequences, control bytes, charsets, hostile
// input, and the same result wherever the reads split the stream.
#include "net/decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/links.h"
#include "base/utf8.h"

namespace {

// One shown character and its style.
using shown = std::vector<std::pair<std::string, text_style>>;

shown characters(const styled_text& t) {
    shown out;
    for (std::size_t i = 0; i < t.text.size();) {
        char32_t cp;
        int n = utf8_decode(t.text.data() + i, t.text.size() - i, &cp);
        EXPECT_GT(n, 0) << "not UTF-8 at " << i;
        if (n <= 0) break;
        out.emplace_back(t.text.substr(i, static_cast<std::size_t>(n)), style_at(t.runs, i));
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// Decodes pieces of one line: all but the last as reads that ended inside the line.
shown decode_pieces(const std::vector<std::string>& pieces, charset_kind charset = charset_kind::auto_detect,
                    decoder_state* kept = nullptr) {
    decoder_state local;
    decoder_state& state = kept ? *kept : local;
    shown all;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        decoded_line out;
        decode_line(state, charset, true, pieces[k].data(), pieces[k].size(), k + 1 == pieces.size(), out);
        shown part = characters(out.text);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string text_of(const shown& s) {
    std::string t;
    for (const auto& c : s) t += c.first;
    return t;
}

text_style fg(colour c, std::uint16_t flags = 0) {
    text_style s;
    s.fg = c;
    s.flags = flags;
    return s;
}

text_style bg(colour c) {
    text_style s;
    s.bg = c;
    return s;
}

TEST(decode, sgr_codes_set_the_style) {
    const colour none{};
    struct { const char* sgr; text_style style; } cases[] = {
        {"1", fg(none, style_bold)},
        {"2", fg(none, style_faint)},
        {"3", fg(none, style_italic)},
        {"4", fg(none, style_underline)},
        {"4:3", fg(none, style_underline)},
        {"5", fg(none, style_blink)},
        {"7", fg(none, style_reverse)},
        {"8", fg(none, style_hidden)},
        {"9", fg(none, style_strike)},
        {"21", fg(none, style_double_underline)},
        {"4:2", fg(none, style_double_underline)},
        {"21;4", fg(none, style_underline)},          // one underline at a time
        {"4;21", fg(none, style_double_underline)},
        {"53", fg(none, style_overline)},
        {"1;22", {}}, {"2;22", {}}, {"3;23", {}}, {"4;24", {}}, {"4;4:0", {}}, {"5;25", {}}, {"7;27", {}},
        {"8;28", {}}, {"9;29", {}}, {"21;24", {}}, {"21;4:0", {}}, {"53;55", {}},
        {"31", fg(palette_colour(1))},
        {"37", fg(palette_colour(7))},
        {"44", bg(palette_colour(4))},
        {"91", fg(palette_colour(9))},
        {"107", bg(palette_colour(15))},
        {"31;39", {}}, {"44;49", {}},
        {"1;31;0", {}}, {"", {}},
        {"38;5;208", fg(palette_colour(208))},
        {"48;5;17", bg(palette_colour(17))},
        {"38:5:208", fg(palette_colour(208))},
        {"38;2;10;20;30", fg(rgb_colour(10, 20, 30))},
        {"48;2;255;128;0", bg(rgb_colour(255, 128, 0))},
        {"38:2:10:20:30", fg(rgb_colour(10, 20, 30))},
        {"38:2::10:20:30", fg(rgb_colour(10, 20, 30))},  // with an empty colour-space number
        {"38;5;999", {}},                                // no such colour: nothing changes
        {"38;2;300;0;0", {}},
        {"38;5", {}},
        {"99999", {}},
        {"99999999999999999999;1", fg(none, style_bold)},
        {"38;5;1;1", fg(palette_colour(1), style_bold)},  // what follows the colour is read on
        {"?1", {}},                                      // a private form is no SGR
        {"001;031", fg(palette_colour(1), style_bold)},  // leading zeros
        {"0001", fg(none, style_bold)},
        {"1;38", fg(none, style_bold)},                  // a colour cut short sets nothing
        {"1;;31", fg(palette_colour(1))},                // an empty code is 0
        {"31;", {}},
    };
    for (const auto& c : cases) {
        std::string line = std::string("a\x1b[") + c.sgr + "mb";
        shown s = decode_pieces({line});
        ASSERT_EQ(text_of(s), "ab") << c.sgr;
        EXPECT_EQ(s[0].second, text_style{}) << c.sgr;
        EXPECT_EQ(s[1].second, c.style) << c.sgr;
        // The one pass a coloured line of ASCII takes reads the code alike.
        decoder_state state;
        char out[16];
        std::size_t len = 0;
        style_runs runs;
        ASSERT_TRUE(decode_coloured_ascii(state, true, line.data(), line.size(), true, out, sizeof out, &len, runs)) << c.sgr;
        ASSERT_EQ(std::string(out, len), "ab") << c.sgr;
        EXPECT_EQ(style_at(runs, 0), text_style{}) << c.sgr;
        EXPECT_EQ(style_at(runs, 1), c.style) << c.sgr;
        EXPECT_EQ(state.style, c.style) << c.sgr;
    }
    // A reset after a colour, both ways; the link the line is in stays (OSC 8 alone ends it).
    for (const char* reset : {"\x1b[0m", "\x1b[m", "\x1b[0;0m"}) {
        const std::string line = std::string("a\x1b[1;31mb") + reset + "c";
        EXPECT_EQ(decode_pieces({line}).back().second, text_style{}) << reset;
        decoder_state state;
        state.style.link = 3;
        char out[16];
        std::size_t len = 0;
        style_runs runs;
        ASSERT_TRUE(decode_coloured_ascii(state, true, line.data(), line.size(), true, out, sizeof out, &len, runs));
        text_style red = fg(palette_colour(1), style_bold), plain;
        red.link = plain.link = 3;
        EXPECT_EQ(style_at(runs, 1), red) << reset;
        EXPECT_EQ(style_at(runs, 2), plain) << reset;
    }
}

TEST(decode, colour_carries_to_the_next_line_and_a_new_session_starts_plain) {
    decoder_state state;
    shown first = decode_pieces({"\x1b[1;32mgreen"}, charset_kind::auto_detect, &state);
    shown second = decode_pieces({"still\x1b[0m plain"}, charset_kind::auto_detect, &state);
    EXPECT_EQ(second[0].second, fg(palette_colour(2), style_bold));
    EXPECT_EQ(second[5].second, text_style{});
    decoder_state fresh;
    EXPECT_EQ(decode_pieces({"x"}, charset_kind::auto_detect, &fresh)[0].second, text_style{});
}

TEST(decode, other_sequences_and_controls_are_taken_out) {
    struct { const char* in; const char* text; bool bell; } cases[] = {
        {"a\x1b[2Jb\x1b[10;5Hc\x1b[Kd", "abcd", false},
        {"a\x1b]0;window title\x07" "b", "ab", false},
        {"a\x1b]0;title\x1b\\b", "ab", false},
        {"see \x1b]8;;http://example.invalid/\x1b\\the link\x1b]8;;\x1b\\ here", "see the link here", false},
        {"a\x1bPdevice\x1b\\b", "ab", false},
        {"a\x1b(Bb\x1b" "7c", "abc", false},
        {"ding\x07\x07\x07!", "ding!", true},
        {"a\x01\x02\x08\x0b\x0c\x0e\x7f" "b", "ab", false},
        {"a\tb", "a       b", false},
        {"abcdefgh\tx", "abcdefgh        x", false},
        {"中\tx", "中      x", false},
        {"a\x1b[1\x01" "b", "ab", false},    // a control byte breaks the sequence off
        {"a\x1b\x1b[31mb", "ab", false},
    };
    for (const auto& c : cases) {
        decoder_state state;
        decoded_line out;
        std::string in = c.in;
        decode_line(state, charset_kind::auto_detect, true, in.data(), in.size(), true, out);
        EXPECT_EQ(out.text.text, c.text) << in;
        EXPECT_EQ(out.bell, c.bell) << in;
    }
}

TEST(decode, charsets) {
    struct { charset_kind charset; const char* in; const char* text; } cases[] = {
        {charset_kind::auto_detect, "caf\xc3\xa9 \xe4\xb8\xad", "café 中"},
        {charset_kind::auto_detect, "\xc9\xcd\xcd\xbb \xb3", "╔══╗ │"},        // not UTF-8: code page 437
        {charset_kind::auto_detect, "\xda\xc4\xc4\xbf", "┌──┐"},               // C4 BF alone would be UTF-8
        {charset_kind::utf8, "a\xc9\xcd" "b", "a\xef\xbf\xbd\xef\xbf\xbd" "b"},
        {charset_kind::utf8, "\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {charset_kind::cp437, "caf\xc3\xa9", "caf├⌐"},
        {charset_kind::latin1, "caf\xe9 \xa9\x85", "café ©"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of(decode_pieces({c.in}, c.charset)), c.text) << c.in;
    decoder_state state;
    decode_pieces({"plain"}, charset_kind::auto_detect, &state);
    EXPECT_FALSE(state.server_sent_utf8);
    decode_pieces({"caf\xc3\xa9"}, charset_kind::auto_detect, &state);
    EXPECT_TRUE(state.server_sent_utf8);
}

TEST(decode, ansi_off_draws_every_byte_as_its_glyph) {
    decoder_state state;
    decoded_line out;
    std::string in = "\x1b[31mred\x07\t\xc9";
    decode_line(state, charset_kind::utf8, false, in.data(), in.size(), true, out);
    EXPECT_EQ(out.text.text, "←[31mred•○╔");
    EXPECT_TRUE(out.text.runs.empty());
}

TEST(decode, every_split_gives_the_same_result) {
    const std::string streams[] = {
        "\x1b[1;31mred\x1b[0m, \x1b[38;5;208morange\x1b[m, \x1b[48;2;0;0;255mblue\x1b[0m",
        "\x1b]8;;http://x.invalid/\x1b\\link\x1b]8;;\x1b\\ \x1b[4mП\xd1\x80\xd0\xb8 αβ 中文 😀\x1b[24m",
        "\x1b[32m\xda\xc4\xc4\xbf\x1b[0m",
        // TAB stops count the columns of the pieces before.
        "ab\tc\x1b[31m\xd0\x96\td\t\te",
        // A runaway string ends with ESC backslash, also when a read falls between the two.
        "a\x1b]" + std::string(string_sequence_max_bytes + 10, 'x') + "\x1b\\b\x1b(Bc",
    };
    for (const std::string& s : streams) {
        shown whole = decode_pieces({s});
        for (std::size_t cut = 1; cut < s.size(); ++cut) {
            std::string a = s.substr(0, cut), b = s.substr(cut);
            // A box line of code page 437 cut in two is read half by half; the others must match.
            if (s.find('\xda') != std::string::npos && s.find('\xda') < cut) continue;
            EXPECT_EQ(decode_pieces({a, b}), whole) << "cut at " << cut << " of " << s;
        }
    }
}

TEST(decode, hostile_input_stays_bounded) {
    // A 10,000-byte sequence is dropped whole; the text after it is kept.
    std::string runaway = "a\x1b[" + std::string(10000, '1') + "mb";
    EXPECT_EQ(text_of(decode_pieces({runaway})), "ab");
    std::string open_osc = "a\x1b]" + std::string(10000, 'x');
    decoder_state state;
    EXPECT_EQ(text_of(decode_pieces({open_osc}, charset_kind::auto_detect, &state)), "a");
    // The line end ended the runaway: the next line shows.
    EXPECT_EQ(text_of(decode_pieces({"next"}, charset_kind::auto_detect, &state)), "next");
    EXPECT_TRUE(state.sequence.empty());

    std::string many;
    for (int i = 0; i < 3000; ++i) many += "\x1b[3" + std::to_string(i % 8) + "mx";
    shown s = decode_pieces({many});
    ASSERT_EQ(s.size(), 3000u);
    EXPECT_EQ(s[2999].second, fg(palette_colour(2999 % 8)));
}

}  // namespace

// OSC 8: an allowed address marks the text after it (its style carries the link's number)
// up to the OSC 8 with no address; any other scheme leaves the text plain. The text is the
// same either way, SGR 0 does not end a link, and a link split by reads is the same link.
TEST(decode, osc8_links_mark_their_text_when_the_address_is_allowed) {
    reset_links();
    struct { std::vector<std::string> pieces; std::string text; std::string linked; const char* address; } cases[] = {
        {{"see \x1b]8;;https://example.com/a\x1b\\the link\x1b]8;;\x1b\\ here"}, "see the link here", "the link",
         "https://example.com/a"},
        {{"\x1b]8;id=7;http://example.com/\x07" "x\x1b]8;;\x07" "y"}, "xy", "x", "http://example.com/"},
        {{"\x1b]8;;mailto:bob@example.com\x1b\\mail\x1b]8;;\x1b\\"}, "mail", "mail", "mailto:bob@example.com"},
        {{"\x1b]8;;HTTPS://EXAMPLE.COM\x1b\\up\x1b]8;;\x1b\\"}, "up", "up", "HTTPS://EXAMPLE.COM"},
        {{"\x1b]8;;https://example.com/\x1b\\a\x1b[31mb\x1b[0mc\x1b]8;;\x1b\\d"}, "abcd", "abc", "https://example.com/"},
        {{"\x1b]8;;https://exa", "mple.com/\x1b", "\\split\x1b]8;;\x1b\\"}, "split", "split", "https://example.com/"},
        // Not allowed: the text stays plain.
        {{"\x1b]8;;javascript:alert(1)\x1b\\bad\x1b]8;;\x1b\\"}, "bad", "", nullptr},
        {{"\x1b]8;;file:///etc/passwd\x1b\\f\x1b]8;;\x1b\\"}, "f", "", nullptr},
        {{"\x1b]8;;https://a b\x1b\\s\x1b]8;;\x1b\\"}, "s", "", nullptr},
        {{"\x1b]8;;http://\x1b\\e\x1b]8;;\x1b\\"}, "e", "", nullptr},
        {{"\x1b]8;;https://x\xc3\xa9\x1b\\u\x1b]8;;\x1b\\"}, "u", "", nullptr},
        {{"\x1b]8https://example.com\x1b\\g"}, "g", "", nullptr},   // no ';' after the 8
    };
    for (const auto& c : cases) {
        shown s = decode_pieces(c.pieces, charset_kind::utf8);
        EXPECT_EQ(text_of(s), c.text) << c.pieces[0];
        std::string linked;
        for (const auto& ch : s) {
            if (ch.second.link == 0) continue;
            linked += ch.first;
            EXPECT_EQ(link_address(ch.second.link), c.address) << c.pieces[0];
        }
        EXPECT_EQ(linked, c.linked) << c.pieces[0];
    }
    // A link goes on into the next line until it ends.
    decoder_state state;
    shown first = decode_pieces({"\x1b]8;;https://example.com/\x1b\\one"}, charset_kind::utf8, &state);
    shown second = decode_pieces({"two\x1b]8;;\x1b\\three"}, charset_kind::utf8, &state);
    EXPECT_NE(second[0].second.link, 0);
    EXPECT_EQ(second[3].second.link, 0);
}

TEST(links, numbers_stay_with_their_address_and_old_ones_are_forgotten) {
    reset_links();
    const std::uint16_t a = link_number("https://a.example/");
    EXPECT_NE(a, 0);
    EXPECT_EQ(link_number("https://a.example/"), a);
    EXPECT_EQ(link_number("javascript:alert(1)"), 0);
    EXPECT_EQ(link_number(std::string("https://") + std::string(link_address_max, 'x')), 0);
    EXPECT_EQ(link_address(0), "");
    for (int i = 0; i < links_kept_max; ++i) link_number("https://n.example/" + std::to_string(i));
    EXPECT_EQ(link_address(a), "") << "its slot went to a newer address: the number shows plain text";
    EXPECT_NE(link_number("https://a.example/"), a) << "remembered again under a new number";
}

// The short ways for plain and coloured ASCII lines give what the two passes give, cut as the
// pipeline cuts a line, and move the state as they do; any other line is left to the passes
// with the state untouched.
TEST(decode, the_short_ways_agree_with_the_two_passes) {
    const char* pieces[] = {"orc ", "The troll hits you. ", "\x1b[1;31m", "\x1b[0m", "\x1b[m", "\x1b[38;5;208m",
                            "\x1b[48;2;0;0;255m", "\x1b[4:2m", "\x1b[K", "\x1b[?25l", "\x1b[1;", "\x1b[3", "\x1b",
                            "\x1b]0;title\x07", "\t", "\x07", "\xc3\xa9", "\x7f", "\x1b[12\x7fm", "~", ""};
    std::uint32_t seed = 7;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 12; };   // the high bits: the low ones repeat soon
    constexpr std::size_t cap = 48;   // small, so that long lines are cut
    int taken_by[2] = {0, 0};
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        // Every other line of text alone (the first two and the last two pieces).
        const bool plain = round % 2 == 0;
        for (unsigned n = next() % 8; n > 0; --n) {
            const std::size_t k = next() % (sizeof pieces / sizeof *pieces);
            const std::size_t count = sizeof pieces / sizeof *pieces;
            line += pieces[plain ? (k % 4 < 2 ? k % 4 : count - 4 + k % 4) : k];
        }
        const bool complete = next() % 4 != 0;
        // Everything the passes read changes from line to line: the colour and column the last
        // line left, a sequence or a character it left unfinished, the charset and #ansi.
        decoder_state start;
        start.style.fg = palette_colour(static_cast<int>(next() % 3));
        start.column = static_cast<int>(next() % 5);
        if (next() % 8 == 0) {
            const char* unfinished[] = {"\x1b[1", "\x1b", "\xc3", "\x1b]8;;http://x.invalid/"};
            const std::string before = unfinished[next() % 4];
            decoded_line ignored;
            decode_line(start, charset_kind::auto_detect, true, before.data(), before.size(), false, ignored);
        }
        const charset_kind charset = static_cast<charset_kind>(next() % 4);
        const bool ansi = next() % 8 != 0;
        decoder_state passes = start;
        decoded_line reference;
        decode_line(passes, charset, ansi, line.data(), line.size(), complete, reference);
        const std::size_t cut = std::min(reference.text.text.size(), cap - 1);
        style_runs reference_runs = reference.text.runs;
        style_cut(reference_runs, cut);
        for (int way = 0; way < 2; ++way) {
            decoder_state state = start;
            char out[cap];
            std::size_t len = 0;
            style_runs runs;
            bool taken = false;
            if (way == 0) {
                taken = decode_plain_ascii(state, ansi, line.data(), line.size(), complete);
                if (taken) {
                    len = std::min(line.size(), cap - 1);
                    std::memcpy(out, line.data(), len);
                    if (len > 0) style_push(runs, 0, state.style);
                }
            } else {
                taken = decode_coloured_ascii(state, ansi, line.data(), line.size(), complete, out, cap, &len, runs);
            }
            if (!taken) {
                EXPECT_TRUE(state.style == start.style && state.column == start.column && state.phase == start.phase &&
                            state.sequence == start.sequence && state.pending_text == start.pending_text)
                    << line;
                continue;
            }
            ++taken_by[way];
            ASSERT_FALSE(reference.bell) << line;
            EXPECT_EQ(std::string(out, len), reference.text.text.substr(0, cut)) << way << " " << line;
            ASSERT_EQ(runs.size(), reference_runs.size()) << way << " " << line;
            for (std::size_t k = 0; k < runs.size(); ++k)
                EXPECT_TRUE(runs[k].start == reference_runs[k].start && runs[k].style == reference_runs[k].style)
                    << way << " " << line << " run " << k;
            EXPECT_TRUE(state.style == passes.style) << way << " " << line;
            EXPECT_EQ(state.column, passes.column) << way << " " << line;
            EXPECT_EQ(state.phase, passes.phase) << way << " " << line;
            EXPECT_EQ(state.sequence, passes.sequence) << way << " " << line;
            EXPECT_EQ(state.pending_text, passes.pending_text) << way << " " << line;
            EXPECT_EQ(state.server_sent_utf8, passes.server_sent_utf8) << way << " " << line;
        }
    }
    // Both short ways were taken often enough for the comparison to mean something.
    EXPECT_GT(taken_by[0], 500);
    EXPECT_GT(taken_by[1], 2000);
}
