// Regular-expression triggers (/.../ and /.../i): which patterns are expressions, the literal
// text the prefilter keys them by, what every trigger kind does with their matches, the
// refusal of a bad expression, the bound on a runaway one, and listing, deleting and
// writing them as typed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/pipeline.h"
#include "base/settings.h"
#include "base/text.h"
#include "command/parser.h"
#include "expand/slots.h"
#include "console/cells.h"
#include "console/screen.h"
#include "lists/list.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/test_server.h"
#include "triggers/actions.h"
#include "triggers/highlights.h"
#include "triggers/matcher.h"
#include "triggers/prefilter.h"
#include "triggers/regex.h"
#include "triggers/substitutes.h"

namespace {

// A session on a loopback server, whose lines go through the whole pipeline.
struct regex_test : client_test {
    test_server server;
    session_record* game = nullptr;

    void SetUp() override {
        client_test::SetUp();
        char address[64];
        std::snprintf(address, sizeof address, "127.0.0.1 %d", server.port);
        type_line(std::string("#session game ") + address);
        ASSERT_EQ(server.accept_client(), 0);
        game = active_session;
        ASSERT_NE(game, nullptr);
    }
    void feed(const std::string& bytes) {
        ASSERT_TRUE(server.send(bytes));
        ASSERT_TRUE(wait_pending(game, static_cast<int>(bytes.size())));
        process_server_data(game);
    }
    std::string sent() {
        std::string all = server.read_from(0, 100);
        std::string fresh = all.substr(seen);
        seen = all.size();
        return fresh;
    }
    // How often the text is on the screen (a long message wraps at a blank: the rows are
    // joined and blanks left out on both sides).
    int times_shown(std::string text) {
        std::string all;
        for (const std::string& row : shown_lines()) all += row;
        std::erase(all, ' ');
        std::erase(text, ' ');
        int n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    std::size_t seen = 0;
};

// The line with an attribute marker (byte 1 and the PC attribute) wherever its style changes.
std::string with_markers(const std::string& line, const style_runs& runs) {
    std::string out;
    std::size_t next = 0;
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

TEST(regex_pattern, slashes_at_both_ends_make_an_expression) {
    struct { const char* pattern; bool regex; } cases[] = {
        {"/x/", true}, {"/x/i", true}, {"//", true}, {"//i", true}, {"/a/b/", true}, {"/usr/bin/", true},
        {"/", false}, {"/i", false}, {"/x", false}, {"x/", false}, {"/x/I", false}, {"/x/ii", false},
        {" /x/", false}, {"/x/ ", false}, {"%0 tells you", false}, {"^/x/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_regex_pattern(c.pattern), c.regex) << c.pattern;
}

TEST(regex_literals, the_text_every_match_holds) {
    // In the pattern language: each run after a %0; one text for each top-level alternative.
    using texts = std::vector<std::string>;
    struct { const char* expression; bool caseless; texts required; bool caseless_after; } cases[] = {
        {"^(\\w+) tells you '(.*)'$", false, {"%0 tells you '%0'"}, false},
        {"^You have (\\d+) gold", false, {"%0You have %0 gold"}, false},
        {"R\\.I\\.P\\.", false, {"%0R.I.P."}, false},
        {"\\[INFO\\] Bob has", false, {"%0[INFO] Bob has"}, false},
        {"colou?r", false, {"%0colo%0r"}, false},          // an optional letter splits the run
        {"ab*c", false, {"%0a%0c"}, false},
        {"ab+c", false, {"%0ab%0c"}, false},               // one b at least: kept, then cut
        {"ab{0,3}c", false, {"%0a%0c"}, false},
        {"ab{2}c", false, {"%0ab%0c"}, false},
        {"a{b", false, {"%0a{b"}, false},                  // a brace that is no count is text
        {"ab{,3}c", false, {"%0a%0c"}, false},             // a count from nothing, as newer PCRE2 reads it
        {"ab{ 2 }c", false, {"%0ab%0c"}, false},
        {"x[abc]y\\d+z", false, {"%0x%0y%0z"}, false},
        {"\\p{L}un\\x41rm", false, {"%0un%0rm"}, false},   // the arguments of escapes are no text
        {"G\xc3\xbc\xc3\x9f?e", false, {"%0G\xc3\xbc%0e"}, false},   // a quantifier takes a whole character
        {"100%1 of", false, {"%0100%%01 of"}, false},      // a %digit of the text does not read as a marker
        {"(?:the )?troll", false, {"%0troll"}, false},
        // A top level with little text is told by a group a match passes through.
        {"\\b(orc|goblin|troll)\\b", false, {"%0orc", "%0goblin", "%0troll"}, false},
        {"(\\w+) (hits|misses)", false, {"%0hits", "%0misses"}, false},
        {"^(\\w+) (hits|misses) you", false, {"%0 %0 you"}, false},   // the top level tells
        {"(?<foe>orc|tro(?:o|e)ll)s?", false, {"%0orc", "%0tro%0ll"}, false},
        {"((?:orc|troll)) x", false, {"%0orc", "%0troll"}, false},
        {"(?:orc|troll)?x", false, {"%0x"}, false},         // a group that may be left out
        {"(?=orc|troll)", false, {}, false},                // a lookahead is not read
        {"(ab|cd)", false, {}, false},                      // alternatives too short to tell
        {"(?i)(orc|troll)", false, {"%0orc", "%0troll"}, true},
        {"orc|troll", false, {"%0orc", "%0troll"}, false},
        {"^You (hit|miss)|^(\\w+) flees|a \\[(.*)\\] b", false, {"%0You ", "%0 flees", "%0a [%0] b"}, false},
        {"orc|\\d+", false, {}, false},                    // an alternative with no text lets any line by
        {"orc|", false, {}, false},
        {"(?i)troll", false, {"%0troll"}, true},           // case does not matter from the start
        {"troll", true, {"%0troll"}, true},
        {"a(?i)troll", false, {}, false},                  // options changed midway: none
        {"(?x)t r o l l", false, {}, false},
        {"(*UCP)(*LIMIT_MATCH=100)troll", false, {"%0troll"}, false},
        {"(*LIMIT_MATCH=)troll", false, {}, false},
        {"(*COMMIT)troll", false, {}, false},              // a verb that is no setting: none
        {"\\Qa.b\\E then", false, {"%0 then"}, false},
        {"a(*ACCEPT)bc", false, {}, false},                // the match may end before bc: none
        {"(?:a(*ACCEPT))bc", false, {}, false},
        {"[\\Q]a\\E]z", false, {"%0z"}, false},            // a quoted ] is a member of the class
        {"a)b", false, {}, false},
    };
    for (const auto& c : cases) {
        regex_literals literals;
        regex_literal_alternatives(c.expression, c.caseless, literals);
        EXPECT_EQ(literals.alternatives, c.required) << c.expression;
        if (!c.required.empty()) {
            EXPECT_EQ(literals.caseless, c.caseless_after) << c.expression;
        }
    }
}

TEST(regex_literals, caseless_variants_are_every_way_pcre2_matches_a_letter) {
    // What PCRE2 itself matches each ASCII letter with, caseless in UTF mode, over every
    // character: the variants must hold each of them and nothing else.
    std::string every_character;
    for (char32_t u = 1; u < 0x110000; ++u) {
        if (u >= 0xD800 && u < 0xE000) continue;
        char bytes[4];
        std::size_t n = u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
        if (n == 1) bytes[0] = static_cast<char>(u);
        else {
            for (std::size_t k = n - 1; k > 0; --k) bytes[k] = static_cast<char>(0x80 | ((u >> (6 * (n - 1 - k))) & 0x3F));
            bytes[0] = static_cast<char>((n == 2 ? 0xC0 : n == 3 ? 0xE0 : 0xF0) | (u >> (6 * (n - 1))));
        }
        every_character.append(bytes, n);
        every_character += '\n';
    }
    std::vector<std::string> variants;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        auto regex = regex_for(std::string("/^") + letter + "$/i");
        std::vector<std::string> matched;
        for (std::size_t at = 0; at < every_character.size();) {
            std::size_t end = every_character.find('\n', at);
            if (regex_match(*regex, every_character.data() + at, end - at)) matched.emplace_back(every_character, at, end - at);
            at = end + 1;
        }
        ASSERT_TRUE(regex_caseless_variants(std::string(1, letter), 64, variants));
        std::sort(matched.begin(), matched.end());
        std::sort(variants.begin(), variants.end());
        EXPECT_EQ(variants, matched) << letter;
    }
    // A piece is written in every combination; too many ways, or a byte above ASCII, give none.
    ASSERT_TRUE(regex_caseless_variants("a-b", 64, variants));
    std::sort(variants.begin(), variants.end());
    EXPECT_EQ(variants, (std::vector<std::string>{"A-B", "A-b", "a-B", "a-b"}));
    EXPECT_TRUE(regex_caseless_variants("troll!", 64, variants));
    EXPECT_EQ(variants.size(), 32u);
    EXPECT_FALSE(regex_caseless_variants("trolls", 64, variants));   // 2^5 * 3 ways
    EXPECT_FALSE(regex_caseless_variants("\xc3\xa9t\xc3\xa9", 64, variants));
}

TEST_F(regex_test, actions_send_the_groups_of_their_match) {
    struct { const char* action; const char* line; const char* sent; } cases[] = {
        {"#action {/^(\\w+) tells you '(.*)'$/} {reply %1 got it: %2}", "Bob tells you 'hi there'", "reply Bob got it: hi there\n\r"},
        {"#action {/^(\\w+) tells you '(.*)'$/} {reply %1 got it: %2}", "Bob tells you 'hi' twice", ""},
        // Anchors: the line as a whole.
        {"#action {/^You have (\\d+) gold$/} {say %1}", "You have 12 gold", "say 12\n\r"},
        {"#action {/^You have (\\d+) gold$/} {say %1}", "You have 12 gold coins", ""},
        {"#action {/^You have (\\d+) gold$/} {say %1}", "Now You have 12 gold", ""},
        // %0 is the whole match, not the line.
        {"#action {/\\d+ gold/} {say [%0]}", "You have 12 gold coins", "say [12 gold]\n\r"},
        // Alternation and word boundaries.
        {"#action {/\\b(orc|goblin|troll)\\b/} {kill %1}", "A goblin arrives.", "kill goblin\n\r"},
        {"#action {/\\b(orc|goblin|troll)\\b/} {kill %1}", "A trolley arrives.", ""},
        // Bytes that are no UTF-8 from a server: the expression matches around them.
        {"#action {/(\\w+) tells you/} {say %1}", "\xff\xfe Bob tells you \xc3", "say Bob\n\r"},
        {"#action {/^.{4}$/} {say four}", "ab\xff" "c", ""},
        // Classes.
        {"#action {/([A-Z][a-z]+) arrives from the ([nsew])\\w+\\./} {look %1 %2}", "Alice arrives from the west.", "look Alice w\n\r"},
        {"#action {/[^a-z ]/} {say odd}", "all lower case", ""},
        // Case does not matter with i, also outside ASCII.
        {"#action {/^you are (hungry|thirsty)/i} {eat %1}", "YOU ARE Hungry.", "eat Hungry\n\r"},
        {"#action {/^you are (hungry|thirsty)/} {eat %1}", "YOU ARE Hungry.", ""},
        {"#action {/\xc3\x84RGER/i} {calm}", "so viel \xc3\xa4rger", "calm\n\r"},
        // Letters of any script are \w.
        {"#action {/^(\\w+) sagt '(.+)'$/} {say %1: %2}", "J\xc3\xb6rg sagt 'Gr\xc3\xbc\xc3\x9f dich'", "say J\xc3\xb6rg: Gr\xc3\xbc\xc3\x9f dich\n\r"},
        {"#action {/^(.)x$/} {say [%1]}", "\xc3\xa9x", "say [\xc3\xa9]\n\r"},
        // An unset group is an empty text.
        {"#action {/^(a)?b(c)?(d)/} {say [%1] [%2] [%3]}", "bd", "say [] [] [d]\n\r"},
        {"#action {/^(a)?b(c)?(d)/} {say [%1] [%2] [%3]}", "abcd", "say [a] [c] [d]\n\r"},
        // An expression may match an empty line.
        {"#action {/^$/} {say empty}", "", "say empty\n\r"},
        // What the line must hold is read right past a verb that ends the match and a
        // quoted ] in a class.
        {"#action {/a(*ACCEPT)bc/} {say [%0]}", "xa yz", "say [a]\n\r"},
        {"#action {/[\\Q]a\\E]/} {say [%0]}", "xa yz", "say [a]\n\r"},
    };
    for (const auto& c : cases) {
        type_line("#unaction {*}");
        type_line(c.action);
        sent();
        feed(std::string(c.line) + "\r\n");
        EXPECT_EQ(sent(), c.sent) << c.action << " / " << c.line;
    }
}

TEST_F(regex_test, substitutes_gags_and_antisubstitutes_take_expressions) {
    struct { std::vector<const char*> commands; const char* line; const char* shown; } cases[] = {
        {{"#substitute {/^(\\w+) gossips, '(.*)'$/} {[GOSSIP] %1: %2}"}, "Bob gossips, 'hello all'", "[GOSSIP] Bob: hello all"},
        {{"#substitute {/(\\d+) gold/} {<%0> <%1>}"}, "You have 12 gold coins", "<12 gold> <12>"},
        {{"#substitute {/^(a)?b(c)/} {[%1][%2]}"}, "bc", "[][c]"},
        {{"#substitute {/hungry/i} {HUNGRY!}"}, "You are Hungry now.", "HUNGRY!"},
        {{"#gag {/^You hear .* thunder\\.$/}"}, "You hear a distant rumble of thunder.", ""},
        {{"#gag {/^You hear .* thunder\\.$/}"}, "You hear a distant rumble of thunder. Twice.", "You hear a distant rumble of thunder. Twice."},
        // An antisubstitute keeps the line away from the substitutes.
        {{"#antisubstitute {/^\\[auction\\]/i}", "#substitute {/sale/} {SALE}"}, "[AUCTION] sale of the year", "[AUCTION] sale of the year"},
        {{"#antisubstitute {/^\\[auction\\]/i}", "#substitute {/sale/} {SALE}"}, "a sale [auction]", "SALE"},
        // Beside a substitute in the pattern language, in key order.
        {{"#substitute {/^cat$/} {dog}", "#substitute {dog} {wolf}"}, "cat", "wolf"},
    };
    for (const auto& c : cases) {
        type_line("#unsubstitute {*}");
        type_line("#unantisubstitute {*}");
        for (const char* command : c.commands) type_line(command);
        char line[text_cap];
        copy_text(line, sizeof line, c.line);
        if (!is_antisubstituted(line, game)) apply_substitutes(line, game);
        EXPECT_EQ(std::string(line), c.shown) << c.commands[0] << " / " << c.line;
    }
}

TEST_F(regex_test, highlights_colour_the_span_of_the_match) {
    const std::string bold = std::string("\x01") + '\x0f', normal = std::string("\x01") + '\x07';
    struct { const char* command; const char* line; std::string marked; } cases[] = {
        {"#highlight {bold} {/\\b(orc|troll)\\b/}", "the trolley, the troll and the orc",
         "the trolley, the " + bold + "troll" + normal + " and the orc"},
        // The match's own place, not the first place its text occurs.
        {"#highlight {bold} {/bar$/}", "bar bar", "bar " + bold + "bar" + normal},
        {"#highlight {bold} {/(\\d+) hp/}", "You have 45 hp left", "You have " + bold + "45 hp" + normal + " left"},
        {"#highlight {bold} {/gr\xc3\x9c\xc3\x9f/i}", "ein Gr\xc3\xbc\xc3\x9f dir", "ein " + bold + "Gr\xc3\xbc\xc3\x9f" + normal + " dir"},
        // An empty match colours nothing.
        {"#highlight {bold} {/x*/}", "abc", "abc"},
    };
    for (const auto& c : cases) {
        type_line("#unhighlight {*}");
        type_line(c.command);
        style_runs runs;
        style_push(runs, 0, text_style{});
        apply_highlights(c.line, runs, game);
        EXPECT_EQ(with_markers(c.line, runs), c.marked) << c.command;
    }
}

TEST_F(regex_test, a_bad_expression_is_refused_with_the_reason_and_nothing_is_defined) {
    struct { const char* command; const char* message; } cases[] = {
        {"#action {/(a/} {x}", "#Invalid regular expression {/(a/}: missing closing parenthesis at offset 2."},
        {"#action {/a{2,1}/} {x}", "#Invalid regular expression {/a{2,1}/}: numbers out of order in {} quantifier at offset 5."},
        {"#substitute {/[z-a]/} {x}", "#Invalid regular expression {/[z-a]/}: range out of order in character class at offset 3."},
        {"#gag {/*x/}", "#Invalid regular expression {/*x/}: quantifier does not follow a repeatable item at offset 0."},
        {"#highlight {bold} {/x\\/i}", "#Invalid regular expression {/x\\/i}: \\ at end of pattern at offset 2."},
        {"#antisubstitute {/(?<n>a)(?<n>b)/}", "#Invalid regular expression {/(?<n>a)(?<n>b)/}: two named subpatterns have the same name (PCRE2_DUPNAMES not set) at offset 12."},
    };
    for (const auto& c : cases) {
        reset_cells();
        reset_screen();
        type_line(c.command);
        EXPECT_EQ(times_shown(c.message), 1) << c.command << "\n" << testing::PrintToString(shown_lines());
        // Refused whatever the message switches say, and nothing is defined.
        EXPECT_EQ(game->actions->next, nullptr) << c.command;
        EXPECT_EQ(game->substitutes->next, nullptr) << c.command;
        EXPECT_EQ(game->highlights->next, nullptr) << c.command;
        EXPECT_EQ(game->antisubs->next, nullptr) << c.command;
    }
    // A good expression with the messages off is defined silently.
    settings.message_switches[kind_action] = 0;
    type_line("#action {/(a)/} {x}");
    ASSERT_NE(game->actions->next, nullptr);
    EXPECT_EQ(game->actions->next->key, "/(a)/");
}

TEST_F(regex_test, a_runaway_expression_is_no_match_within_its_bound_and_warns_once) {
    // Straight at the matcher: 100 KB of a and a b, the classic exponential backtracking.
    std::string hundred_kb(100 * 1024, 'a');
    hundred_kb += 'b';
    reset_cells();
    reset_screen();
    auto regex = regex_for("/(a+)+$/");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(regex_match(*regex, hundred_kb.data(), hundred_kb.size()), 0);
    EXPECT_EQ(regex_match(*regex, hundred_kb.data(), hundred_kb.size()), 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(times_shown("#Regular expression {/(a+)+$/} ran out of its match limit; the line does not match."), 1);

    // Through the client: the longest line it keeps, three times, then short lines that
    // leave the warning on the screen.
    type_line("#action {/^(a+)+$/} {say never}");
    type_line("#action {/^ping$/} {say pong}");
    sent();
    std::string line(line_max_chars - 1, 'a');
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) feed(line + "b\r\n");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 3.0);
    reset_cells();
    reset_screen();
    type_line("#action {/^(b+)+$/} {say never}");
    for (int i = 0; i < 3; ++i) feed(std::string(60, 'b') + "a\r\n");
    EXPECT_EQ(times_shown("#Regular expression {/^(b+)+$/} ran out of its match limit; the line does not match."), 1);
    feed("ping\r\n");
    EXPECT_EQ(sent(), "say pong\n\r");
}

TEST_F(regex_test, listing_deleting_and_writing_take_the_form_as_typed) {
    type_line("#action {/^(\\w+) tells you (.*)$/} {say %2}");
    type_line("#action {/a*b/} {one}");
    type_line("#action {/a/} {two}");
    type_line("#action {/A/i} {three}");
    // Inside the braces a $ is the expression's own, a variable or not.
    type_line("#variable {hp} {5}");
    type_line("#action {/^\\$hp (\\d+)$|$hp$/} {four}");
    ASSERT_NE(list_find(game->actions.get(), "/^\\$hp (\\d+)$|$hp$/"), nullptr);
    type_line("#unaction {/^\\$hp (\\d+)$|$hp$/}");
    // The pattern alone shows that entry, not what its * would match as a * pattern.
    reset_cells();
    reset_screen();
    type_line("#action {/a*b/}");
    EXPECT_EQ(shown_lines(), std::vector<std::string>({"{/a*b/}={one}"}));
    reset_cells();
    reset_screen();
    type_line("#unaction {/a*b/}");
    EXPECT_EQ(shown_lines(), std::vector<std::string>({"#Ok. {/a*b/} is no longer a trigger."}));
    reset_cells();
    reset_screen();
    type_line("#action");
    EXPECT_EQ(shown_lines(), std::vector<std::string>({"#THESE ACTIONS HAS BEEN DEFINED:", "{/A/i}={three}",
                                                       "{/^(\\w+) tells you (.*)$/}={say %2}", "{/a/}={two}"}));
    type_line("#substitute {/(\\d+) gold/} {%1 coins}");
    type_line("#highlight {bold} {/\\bx{2}\\b/}");
    type_line("#antisubstitute {/^\\[auction\\]/i}");
    // Written, everything gone, read back: the same lists.
    char dir[] = "/tmp/gorven_regex_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/saved.rc";
    type_line("#write {" + file + "}");
    std::ifstream in(file);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_NE(written.str().find("#action {/^(\\w+) tells you (.*)$/} {say %2}"), std::string::npos) << written.str();
    EXPECT_NE(written.str().find("{/\\bx{2}\\b/}"), std::string::npos) << written.str();
    type_line("#unaction {*}");
    type_line("#unsubstitute {*}");
    type_line("#unhighlight {*}");
    type_line("#unantisubstitute {*}");
    type_line("#read {" + file + "}");
    std::remove(file.c_str());
    rmdir(dir);
    ASSERT_NE(list_find(game->actions.get(), "/^(\\w+) tells you (.*)$/"), nullptr);
    ASSERT_NE(list_find(game->substitutes.get(), "/(\\d+) gold/"), nullptr);
    ASSERT_NE(list_find(game->highlights.get(), "/\\bx{2}\\b/"), nullptr);
    ASSERT_NE(list_find(game->antisubs.get(), "/^\\[auction\\]/i"), nullptr);
    sent();
    feed("Bob tells you come here\r\n");
    EXPECT_EQ(sent(), "say come here\n\r");
}

TEST(regex_prefilter, a_long_list_of_expressions_finds_what_a_walk_finds) {
    reset_client();
    // Enough entries that lines go through the keyword scan: expressions with a literal
    // key, expressions without one, and patterns of the pattern language among them.
    list_owner list = list_new();
    for (int i = 0; i < 40; ++i) {
        list_insert(list.get(), ("/^Q" + std::to_string(i) + "x (\\w+) offers/").c_str(), "");
        list_insert(list.get(), ("%0 nods at N" + std::to_string(i)).c_str(), "");
    }
    list_insert(list.get(), "/\\b(orc|troll)\\b/", "");
    list_insert(list.get(), "/(\\d+) gold/i", "");
    list_insert(list.get(), "/colou?r (\\w+)/", "");
    // Keyed by their alternatives, in any case, by a text with a Kelvin sign or long s in
    // it, or tried always.
    list_insert(list.get(), "/^(\\w+) sneezes|(\\w+) coughs loudly/", "");
    list_insert(list.get(), "/^you are (hungry|thirsty)/i", "");
    list_insert(list.get(), "/(?i)the (\\w+) shrieks/", "");
    list_insert(list.get(), "/kiss (\\w+) quickly|(\\w+) whispers/i", "");
    list_insert(list.get(), "/(*UCP)^Exits: (.*)$/", "");
    list_insert(list.get(), "/\\d+ xp|level (\\d+)/", "");
    list_insert(list.get(), "/(\\w+) (slashes|pierces)/i", "");
    const char* lines[] = {"Q7x Bob offers you a quest", "Q7xBob offers", "a troll arrives", "12 GOLD",
                           "the colour red", "the color blue", "Bob nods at N3", "nothing at all", "",
                           "Bob sneezes", "Bob sneezes twice", "so Bob coughs loudly", "Bob coughs",
                           "YOU ARE HUNGRY", "You Are Thirsty now", "you are sleepy",
                           "THE Orc SHRIEKS", "\xe2\x84\xaaI\xc5\xbfS Bob QUICKLY", "Bob WHIspers hi",
                           "Exits: north", "gain 12 xp", "reached LEVEL 3", "reached level 4",
                           "Bob PIERCES you", "Bob slashes", "Bob kills you", "a trolley arrives"};
    for (const char* line : lines) {
        copy_text(arg_slots[1], text_cap, "?");
        const list_entry* expected = nullptr;
        for (const list_entry* e = list->next.get(); e && !expected; e = e->next.get())
            if (match_pattern(line, e->key.c_str(), nullptr)) expected = e;
        copy_text(arg_slots[1], text_cap, "?");
        if (expected) (void)match_and_capture(line, expected->key.c_str(), nullptr);
        std::string expected_first = arg_slots[1];
        copy_text(arg_slots[1], text_cap, "?");
        const list_entry* found = prefilter_first_match(list.get(), line, nullptr);
        EXPECT_EQ(found, expected) << line;
        EXPECT_EQ(std::string(arg_slots[1]), expected_first) << line;
    }
}

TEST(regex_prefilter, an_expression_of_too_many_ways_to_write_is_tried_on_every_line) {
    reset_client();
    // Ten caseless alternatives of five letters and a digit are 320 ways to write their
    // keys: past the bound, the expression is tried on every line rather than making the
    // index that large, and still matches in any case.
    std::string many = "/";
    for (int i = 0; i < 10; ++i) many += std::string(i ? "|" : "") + "abcde" + static_cast<char>('0' + i);
    many += "/i";
    list_owner list = list_new();
    for (int i = 0; i < 20; ++i) list_insert(list.get(), ("filler" + std::to_string(i) + " here").c_str(), "");
    list_insert(list.get(), many.c_str(), "");
    list_insert(list.get(), "/abcdez/i", "");   // one alternative: keyed
    struct { const char* line; bool many_matches; } cases[] = {
        {"an ABCDE3 here", true}, {"abcDe9", true}, {"abcdez", false}, {"nothing like it", false}};
    for (const auto& c : cases) {
        const std::size_t before = prefilter_attempts();
        const list_entry* found = prefilter_first_match(list.get(), c.line, nullptr);
        EXPECT_EQ(found != nullptr && found->key == many, c.many_matches) << c.line;
        // The expression, and the keyed one where the line holds its text.
        EXPECT_EQ(prefilter_attempts() - before, std::strstr(c.line, "abcdez") ? 2u : 1u) << c.line;
    }
}
