// Highlights: colour words, the commands with their messages, and the colours in a line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/definitions.h"
#include "console/cells.h"
#include "console/screen.h"
#include "app/pipeline.h"
#include "base/settings.h"
#include "base/text.h"
#include "lists/list.h"
#include "session/session.h"
#include "support/fixture.h"
#include "triggers/definitions.h"
#include "triggers/highlights.h"

namespace {

// Colour words are followed from parsing, through the commands that store them, to the styles they
// put on a line. A line's text and its styles are kept apart: apply_highlights and
// process_server_line report colours in a style_runs. To compare both at once, with_markers writes
// the runs back into the text as marker bytes, and marked builds the expected stretch in the same
// form. Commands called through run work on the global list, since it passes no session.
struct highlights_test : client_test {
    std::vector<std::string> run(session_record* (*fn)(const char*, session_record*), const char* arg) {
        reset_cells();
        reset_screen();
        fn(arg, nullptr);
        return shown_lines();
    }
};

// The closing marker is attribute 7, which is how the default style after a coloured stretch is
// written. A stretch that runs directly into another one has no such marker and must be spelled
// out by hand.
std::string marked(const std::string& text, unsigned char attr) {
    return std::string("\x01") + static_cast<char>(attr) + text + "\x01\x07";
}

// The line with an attribute marker (byte 1 and the PC attribute) wherever its style changes.
std::string with_markers(const std::string& line, const style_runs& runs) {
    std::string out;
    std::size_t next = 0;
    // The loop goes one step past the last character, so a run that starts at the very end still
    // gets its marker. Without that, the closing marker of a match that ends the line would be
    // missing. The index next only moves forward, so the runs must be ordered by start.
    for (std::size_t i = 0; i <= line.size(); ++i) {
        for (; next < runs.size() && runs[next].start == i; ++next) {
            out += '\x01';
            out += static_cast<char>(pc_attribute_of(runs[next].style));
        }
        if (i < line.size()) out += line[i];
    }
    return out;
}

}  // namespace

TEST(highlight_attribute, numbers_and_keyword_abbreviations) {
    // Any beginning of a keyword will do, and where two fit, blink wins over bold: "b" and "bl"
    // give 240, and only "bo" gives 15. Case counts, and a longer word such as "bolder" is
    // refused. Numbers take their base from the prefix, so "0x1E" is 30 and "010" is 8. Leading
    // blanks and text after the digits are ignored, but the value must lie in 1 to 255.
    struct { const char* word; int attr; } cases[] = {   // -1: no attribute
        {"bold", 15}, {"bo", 15}, {"b", 240}, {"bl", 240}, {"blink", 240}, {"reverse", 112}, {"r", 112},
        {"faint", 8}, {"f", 8}, {"italic", 1}, {"i", 1}, {"Bold", -1}, {"bolder", -1}, {"purple", -1},
        {"1", 1}, {"255", 255}, {"0x1E", 30}, {"010", 8}, {" 12", 12}, {"12abc", 12},
        {"+7", 7}, {"\t3", 3}, {"0", -1}, {"256", -1}, {"-1", -1}, {"99999999999999999999", -1},
    };
    for (const auto& c : cases) {
        // An absent attribute becomes -1, which no valid result can equal.
        auto attr = highlight_attribute(c.word);
        EXPECT_EQ(attr ? *attr : -1, c.attr) << c.word;
    }
}

TEST_F(highlights_test, commands_and_their_messages) {
    // The steps share one list and depend on their order: the listing shows just the two accepted
    // highlights, and the second deletion finds nothing. A number out of range and an unknown word
    // get different messages. The colour is shown as it was typed, "0x1E" and not 30.
    struct { session_record* (*fn)(const char*, session_record*); const char* arg; std::vector<std::string> shown; } steps[] = {
        {cmd_highlight, "{bold} {tells you}", {"#Ok. {tells you} is now highlighted bold."}},
        {cmd_highlight, "{0x1E} {x}", {"#Ok. {x} is now highlighted 0x1E."}},
        {cmd_highlight, "{0} {y}", {"#Invalid color argument, must be between 1 and 255 (0xFF)."}},
        {cmd_highlight, "{256} {y}", {"#Invalid color argument, must be between 1 and 255 (0xFF)."}},
        {cmd_highlight, "{purple} {y}", {"#Invalid argument, must be blink, bold, faint, italic, reverse, or 1-255"}},
        {cmd_highlight, "", {"#THESE HIGHLIGHTS HAVE BEEN DEFINED:", "{tells you}={bold}", "{x}={0x1E}"}},
        {cmd_unhighlight, "{*}", {"Ok. {tells you} is no longer bold.", "Ok. {x} is no longer 0x1E."}},
        {cmd_unhighlight, "{*}", {"#THAT HIGHLIGHT IS NOT DEFINED."}},
    };
    for (const auto& s : steps) EXPECT_EQ(run(s.fn, s.arg), s.shown) << s.arg;
    // The three refused colours and the listing leave the count alone.
    EXPECT_EQ(definitions_made[kind_highlight], 2);
}

TEST_F(highlights_test, refused_colours_store_nothing_even_when_silent) {
    settings.message_switches[kind_highlight] = 0;
    for (const char* arg : {"{0} {x}", "{256} {x}", "{purple} {x}"}) EXPECT_TRUE(run(cmd_highlight, arg).empty()) << arg;
    EXPECT_EQ(global_highlights->next, nullptr);
    EXPECT_EQ(definitions_made[kind_highlight], 0);
    // With messages off, an accepted colour looks the same on screen as a refused one, so only the
    // list and the count tell them apart.
    EXPECT_TRUE(run(cmd_highlight, "{b} {x}").empty());
    EXPECT_EQ(definitions_made[kind_highlight], 1);
}

TEST_F(highlights_test, the_first_occurrence_of_the_matched_text_takes_the_colour) {
    // The coloured stretch is all that the pattern matched, variables included: "%0 tells you"
    // reaches back to the start of the line and "tells %1" runs on to its end. In the last case
    // "Bob s" covers positions 0 to 4 and "b says" covers 2 to 7. The later one wins where they
    // overlap, so only "Bo" stays bold.
    struct {
        std::vector<std::pair<const char*, const char*>> highlights;   // pattern, colour
        std::string line;
        std::string result;
    } cases[] = {
        {{{"tells you", "bold"}}, "Bob tells you hi", "Bob " + marked("tells you", 15) + " hi"},
        {{{"%0 tells you", "reverse"}}, "Bob tells you hi", marked("Bob tells you", 112) + " hi"},
        {{{"tells %1", "b"}}, "Bob tells you hi", "Bob " + marked("tells you hi", 240)},
        {{{"^Bob", "faint"}}, "Bob and Bob", marked("Bob", 8) + " and Bob"},
        {{{"x", "0x1E"}}, "x and x", marked("x", 30) + " and x"},
        {{{"", "bold"}}, "abc", "abc"},   // an empty stretch colours nothing
        {{{"Bob", "bold"}, {"hi", "italic"}}, "Bob says hi", marked("Bob", 15) + " says " + marked("hi", 1)},
        {{{"nothing", "bold"}}, "Bob says hi", "Bob says hi"},
        // Styles take no room in the line: a full line keeps all of its text.
        {{{"z", "bold"}}, std::string(1022, 'a') + "z", std::string(1022, 'a') + marked("z", 15)},
        // A later highlight sees the plain text, whatever an earlier one coloured.
        {{{"Bob s", "bold"}, {"b says", "italic"}}, "Bob says", "\x01\x0f" "Bo" + marked("b says", 1)},
    };
    // Alone the few highlights are tried one by one; behind enough others that never match
    // (sorted after them), the line is scanned and plain text is coloured where the scan's
    // match found it.
    for (bool behind_fillers : {false, true}) {
        for (const auto& c : cases) {
            // Each case needs an empty global list, or the highlights of the case before would
            // colour its line too.
            reset_client();
            for (const auto& h : c.highlights) list_insert(global_highlights.get(), h.first, h.second);
            for (int i = 0; behind_fillers && i < 20; ++i)
                list_insert(global_highlights.get(), ("~~qq" + std::to_string(i)).c_str(), "bold");
            // The longest line has 1023 characters, so with its final zero it takes 1024 bytes of
            // this buffer.
            char line[text_cap];
            std::strcpy(line, c.line.c_str());
            style_runs runs;
            apply_highlights(line, runs, nullptr);
            EXPECT_EQ(with_markers(line, runs), c.result) << c.line.substr(0, 40) << (behind_fillers ? " (scanned)" : "");
        }
    }
}

TEST_F(highlights_test, stored_word_without_attribute_is_reported_and_skipped) {
    // The entry is put straight into the list because cmd_highlight would refuse "purple". The bad
    // word costs only its own highlight: "hi" comes later in the list and is still coloured.
    list_insert(global_highlights.get(), "Bob", "purple");
    list_insert(global_highlights.get(), "hi", "bold");
    char line[text_cap] = "Bob says hi";
    style_runs runs;
    apply_highlights(line, runs, nullptr);
    EXPECT_EQ(with_markers(line, runs), "Bob says " + marked("hi", 15));
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"#Error in highlight type."});
}

TEST_F(highlights_test, highlights_see_the_line_after_substitutes_and_gags) {
    struct {
        const char* sub_pattern;
        const char* sub_value;
        const char* highlight;
        std::string line;
        std::string result;
    } cases[] = {
        {"orc", "A TROLL", "TROLL", "an orc", "A " + marked("TROLL", 15)},
        {"orc", "A TROLL", "orc", "an orc", "A TROLL"},
        {"orc", "", "", "an orc", ""},           // the empty pattern needs a non-empty line
        {"elf", "", "", "an orc", "an orc"},
    };
    // A matching substitute replaces the whole line, not just the matched word: "an orc" becomes
    // "A TROLL". That is why a highlight for "orc" finds nothing afterwards, while one for "TROLL"
    // does.
    for (const auto& c : cases) {
        reset_client();
        session_record* game = session_create("game", "", -1);
        // Both lists are the session's own, and the same session is handed to process_server_line
        // below.
        list_insert(game->substitutes.get(), c.sub_pattern, c.sub_value);
        list_insert(game->highlights.get(), c.highlight, "bold");
        char line[text_cap];
        std::strcpy(line, c.line.c_str());
        style_runs runs;
        process_server_line(line, runs, game);
        EXPECT_EQ(with_markers(line, runs), c.result) << c.highlight;
    }
}

TEST(highlight_style, colour_names_numbers_and_attributes) {
    auto fg = [](colour c) { text_style s; s.fg = c; return s; };
    auto with = [](text_style s, colour bg, std::uint16_t flags) { s.bg = bg; s.flags = flags; return s; };
    const colour none{};
    // A style is a colour, then "on" and a background, then attributes after commas, and each part
    // may be left out. "bright" adds 8 to the palette number, so red goes from 1 to 9 and cyan
    // from 6 to 14, but it needs a colour name after it. Hex pairs are read as bytes: ff8000 is
    // 255, 128, 0. Nothing may be left dangling, be it "red on" or an empty part between commas.
    // "256:12x" fails on its tail, although the plain number "12abc" is still taken as 12.
    struct { const char* word; std::optional<text_style> style; } cases[] = {
        {"red", fg(palette_colour(1))},
        {"bright red", fg(palette_colour(9))},
        {"BRIGHT  Cyan", fg(palette_colour(14))},
        {"bright red on blue, bold", with(fg(palette_colour(9)), palette_colour(4), style_bold)},
        {"on bright white", with({}, palette_colour(15), 0)},
        {"default on red", with({}, palette_colour(1), 0)},
        {"256:208", fg(palette_colour(208))},
        {"256:0 on 256:255", with(fg(palette_colour(0)), palette_colour(255), 0)},
        {"#ff8000", fg(rgb_colour(255, 128, 0))},
        {"#FF8000 on #000001", with(fg(rgb_colour(255, 128, 0)), rgb_colour(0, 0, 1), 0)},
        {"green, italic, underline", with(fg(palette_colour(2)), none, style_italic | style_underline)},
        {"underline", with({}, none, style_underline)},
        {"red, reverse,blink , faint", with(fg(palette_colour(1)), none, style_reverse | style_blink | style_faint)},
        // The old words alone keep their colours: bold is bright white, b is blink.
        {"bold", style_from_pc_attribute(15)},
        {"b", style_from_pc_attribute(240)},
        {"i", style_from_pc_attribute(1)},
        {"0x1E", style_from_pc_attribute(30)},
        {"12abc", style_from_pc_attribute(12)},
        // Not colours.
        {"purple", std::nullopt},
        {"bright", std::nullopt},
        {"bright bold", std::nullopt},
        {"red on", std::nullopt},
        {"on", std::nullopt},
        {"red blue", std::nullopt},
        {"red,", std::nullopt},
        {", red", std::nullopt},
        {"red,,bold", std::nullopt},
        {"256:256", std::nullopt},
        {"256:", std::nullopt},
        {"256:12x", std::nullopt},
        {"256:0000000001", std::nullopt},
        {"#ff800", std::nullopt},
        {"#ff80000", std::nullopt},
        {"#gg8000", std::nullopt},
        {"256", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(highlight_style(c.word), c.style) << c.word;
}

TEST_F(highlights_test, named_colours_are_accepted_stored_as_typed_and_applied) {
    // The comma and the spaces belong to the colour because the braces hold it together. The
    // listing further down must give the same words back, and must not contain the refused {elf}.
    EXPECT_EQ(run(cmd_highlight, "{bright red on blue, bold} {orc}"),
              std::vector<std::string>{"#Ok. {orc} is now highlighted bright red on blue, bold."});
    EXPECT_EQ(run(cmd_highlight, "{bright purple} {elf}"),
              std::vector<std::string>{"#Invalid argument, must be blink, bold, faint, italic, reverse, or 1-255"});
    EXPECT_EQ(run(cmd_highlight, ""),
              (std::vector<std::string>{"#THESE HIGHLIGHTS HAVE BEEN DEFINED:", "{orc}={bright red on blue, bold}"}));
    char line[text_cap] = "an orc here";
    style_runs runs;
    apply_highlights(line, runs, nullptr);
    text_style want;
    want.fg = palette_colour(9);
    want.bg = palette_colour(4);
    want.flags = style_bold;
    // In "an orc here" the match covers positions 3 to 5, so position 6 is the first one back in
    // the default style.
    EXPECT_EQ(style_at(runs, 3), want);
    EXPECT_EQ(style_at(runs, 6), text_style{});
}

// A highlight's colours go over a link without ending it: each piece keeps its own link.
TEST_F(highlights_test, a_highlight_over_a_link_keeps_the_link) {
    // The match covers positions 4 to 16, but the link ends at 11, so the highlight crosses the
    // link's end.
    list_insert(global_highlights.get(), "the docs here", "bright red");
    char line[text_cap] = "see the docs here";
    style_runs runs;
    text_style linked;
    linked.link = 7;
    // Each run lasts until the next one starts, so they are pushed in rising order, and the
    // default style at 12 is what ends the link.
    style_push(runs, 0, text_style{});
    style_push(runs, 4, linked);          // "the docs" is the link
    style_push(runs, 12, text_style{});
    apply_highlights(line, runs, nullptr);
    // The colour must be the same over the whole match while the link changes from 7 to 0 at
    // position 12. Replacing the whole style would lose the link, and giving the match a single
    // style would stretch it over " here".
    for (std::size_t i = 4; i < 17; ++i) {
        EXPECT_EQ(style_at(runs, i).fg, palette_colour(9)) << i;
        EXPECT_EQ(style_at(runs, i).link, i < 12 ? 7 : 0) << i;
    }
    EXPECT_EQ(style_at(runs, 3), text_style{});
}
