// The pattern matcher on its own, against a plain reference matcher, and firing actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "expand/slots.h"
#include "expand/substitute.h"
#include "console/cells.h"
#include "console/screen.h"
#include "base/settings.h"
#include "lists/list.h"
#include "session/session.h"
#include "support/fixture.h"
#include "triggers/actions.h"
#include "triggers/matcher.h"
#include "triggers/prefilter.h"

namespace {

// ---- reference: the pattern language walked step by step, one position at a time --------

struct ref_result {
    // Meaningful together with the other two fields: ref_match fills captures while it walks, so a
    // pattern that fails halfway leaves some behind with matched still false.
    bool matched = false;
    std::string captures[10];
    // Tells an empty capture from a digit the pattern never reached. For "%1%2" on "abc", digit 1
    // is set with an empty text, while digit 0 is not set and its slot must stay as it was.
    bool set[10] = {};
};

// The digit is looked at only after a '%' was seen, so a '%' at the very end of a pattern reads no
// further than the terminator and counts as text.
bool ref_marker(const char* p) { return p[0] == '%' && p[1] >= '0' && p[1] <= '9'; }

// Length of the literal text at the start of pattern, up to the next marker or the end, if text
// begins with it. An empty run gives 0 and is a success, so callers must test for n >= 0; -1 alone
// means a mismatch or a text that ended too early.
int ref_literal_run(const char* text, const char* pattern) {
    int n = 0;
    for (; pattern[n] && !ref_marker(pattern + n); ++n)
        if (text[n] == '\0' || text[n] != pattern[n]) return -1;
    return n;
}

// Places the leading literal first, then handles one marker at a time together with the literal
// run behind it. lp and pp are the positions reached in the line and in the pattern. Each capture
// is settled at the first place where its following run occurs and is never reconsidered, so there
// is no backtracking.
ref_result ref_match(const std::string& line_text, const std::string& raw_pattern, session_record* session) {
    char pattern_buf[text_cap];
    // Variables go in before any marker is looked for, so a value can add markers: with y set to
    // "%2c", the pattern "a$y" is walked as "a%2c".
    substitute_variables(raw_pattern.c_str(), pattern_buf, session);
    const char* pat = pattern_buf;
    const char* line = line_text.c_str();
    ref_result r;
    std::size_t lp = 0, pp = 0;
    if (pat[0] == '^') {
        // This compares the character after ^ literally, even where it starts a marker: "^%1"
        // needs a line that begins with '%', and then captures the whole line, that '%' included.
        // For "^" alone both sides are the terminator on an empty line, so it matches that line
        // and no other.
        if (line[0] != pat[1]) return r;
        int n = ref_literal_run(line, pat + 1);
        if (n < 0) return r;
        lp = n;
        pp = 1 + n;
    } else {
        // Without ^ an empty line is refused before the pattern is considered, so even the empty
        // pattern fails on it. On other lines a pattern that starts with a marker has an empty
        // leading run, which fits at position 0.
        if (!*line) return r;
        for (;; ++lp) {
            if (!line[lp]) return r;
            int n = ref_literal_run(line + lp, pat);
            if (n >= 0) {
                lp += n;
                pp = n;
                break;
            }
        }
    }
    // A literal run ends only at a marker or at the end of the pattern, so pat[pp] is a marker's
    // '%' here and the two characters after it can be read. If the line is used up first, the loop
    // ends with the marker still open: "%0 says %1" fails on "Bob says ".
    while (line[lp] && pat[pp]) {
        int digit = pat[pp + 1] - '0';
        // A marker that ends the pattern takes the whole rest of the line, which the loop
        // condition guarantees is at least one character.
        if (!pat[pp + 2]) {
            r.captures[digit] = line + lp;
            r.set[digit] = true;
            r.matched = true;
            return r;
        }
        std::size_t at = lp;
        int n = -1;
        // Searching forward from lp gives the shortest capture. For "a%1a" on "aXaYa" the run "a"
        // is found at position 2, so digit 1 becomes "X". Between two adjacent markers the run is
        // empty and fits at once, so the first of them captures nothing.
        for (; line[at]; ++at)
            if ((n = ref_literal_run(line + at, pat + pp + 2)) >= 0) break;
        if (n < 0) return r;
        // A digit used twice is overwritten, so its later capture stands: "%1b%1" on "abc" first
        // stores "a" and then "c".
        r.captures[digit] = std::string(line + lp, at - lp);
        r.set[digit] = true;
        lp = at + n;
        pp += 2 + n;
    }
    // Only the pattern has to be used up. Text left over in the line does no harm, which is why
    // "You are hungry" matches "You are hungry and thirsty."
    r.matched = pat[pp] == '\0';
    return r;
}

// arg_slots is shared by all matches, so tests fill it with a known text first. "?" occurs in
// neither random alphabet, so a slot still holding it after a single match was not written.
void fill_slots(const char* text) {
    for (auto& slot : arg_slots) std::strcpy(slot, text);
}

// The slots as a reference match would leave them, starting from fill_slots("?").
std::vector<std::string> ref_slots(const ref_result& r) {
    // A failed match yields ten untouched slots even if the walk had stored captures before it
    // failed; the real matcher is held to the same rule.
    std::vector<std::string> slots(10, "?");
    if (r.matched)
        for (int d = 0; d < 10; ++d)
            if (r.set[d]) slots[d] = r.captures[d];
    return slots;
}

std::vector<std::string> current_slots() { return std::vector<std::string>(arg_slots, arg_slots + 10); }

// max_len counts pieces, not characters, and zero pieces is possible, so empty lines, patterns and
// values turn up as well. The generator is passed by reference so that successive calls continue
// one sequence.
std::string random_text(std::mt19937& rng, int max_len, const std::vector<std::string>& pieces) {
    std::uniform_int_distribution<int> len_dist(0, max_len);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::string s;
    for (int n = len_dist(rng); n > 0; --n) s += pieces[piece(rng)];
    return s;
}

// Few letters, shared by both alphabets, make matches and near misses frequent. Lone "%" and "^"
// pieces produce cases such as "%%1", where the first % is text, and a ^ that is not at the start.
const std::vector<std::string> line_alphabet = {"a", "b", "c", " ", "%", "^", "ab"};
const std::vector<std::string> pattern_alphabet = {"a", "b", "c", " ", "%", "^", "ab", "%1", "%2",
                                                   "%0", "$x", "$y", "$nothing", "bca"};

struct match_test : client_test {
    void SetUp() override {
        client_test::SetUp();
        // The tests insert straight into global_variables, so the list has to exist before their
        // first line.
        if (!global_variables) global_variables = list_new();
    }
};

}  // namespace

TEST(match, literal_runs) {
    struct { const char* text; const char* pattern; int expected; } cases[] = {
        {"abc", "ab", 2},        // a run that the text begins with
        {"abc", "ab%1c", 2},     // the run ends at a marker
        {"abc", "%1", 0},        // empty run
        {"", "", 0},             // empty run on used-up text
        {"ab", "abc", -1},       // text ends before the run does
        {"abd", "abc", -1},      // a character differs
        {"a%b", "a%b", 3},       // % without a digit is text
        {"a%", "a%%1", 2},       // the first % is text, the second starts a marker
    };
    for (const auto& c : cases) EXPECT_EQ(match_literal_run(c.text, c.pattern), c.expected) << c.pattern;
}

TEST_F(match_test, pattern_language_table) {
    list_insert(global_variables.get(), "who", "Bob");
    struct {
        const char* pattern;
        const char* line;
        int matched;
        std::vector<std::string> slots;   // after starting from "?" in every slot
    } cases[] = {
        {"%0 tells you '%1'", "Bob tells you 'hi there'", 1, {"Bob", "hi there"}},
        {"You are hungry", "You are hungry and thirsty.", 1, {}},
        {"You are hungry", "Oh, You are hungry", 1, {}},
        {"^You", "You are hungry", 1, {}},
        {"^You", "Oh, You are hungry", 0, {}},
        {"%0 to %1", "go to town to shop", 1, {"go", "town to shop"}},
        {"%0 says %1", "Bob says ", 0, {}},          // a trailing marker needs a character
        {"%1%2", "abc", 1, {"?", "", "abc"}},
        {"x", "", 0, {}},                            // unanchored never matches an empty line
        {"", "", 0, {}},
        {"", "a", 1, {}},                            // the empty pattern matches any other line
        {"^", "", 1, {}},
        {"^%1", "%abc", 1, {"?", "%abc"}},           // the character after ^ is compared as it is
        {"^%1", "abc", 0, {}},
        {"a%1a", "aXaYa", 1, {"?", "X"}},            // shortest run, first occurrence
        {"%1b%1", "abc", 1, {"?", "c"}},             // the later capture of a digit wins
        {"%1 x", "a y b x", 1, {"?", "a y b"}},
        {"a b c", "a b  c", 0, {}},                  // literal text must occur as it stands
        {"100%", "it is 100%", 1, {}},
        {"$who says", "Bob says hi", 1, {}},         // variables are substituted first
        {"$who says", "Ann says hi", 0, {}},
        {"$nothing", "$nothing here", 1, {}},        // an unknown variable stays text
        {"*", "a", 0, {}},                           // * is an ordinary character here
    };
    for (const auto& c : cases) {
        fill_slots("?");
        EXPECT_EQ(match_and_capture(c.line, c.pattern, nullptr), c.matched) << c.pattern << " / " << c.line;
        // A case lists slots from digit 0 up and may stop early; the remaining ones must still be
        // "?". So {"?", "", "abc"} means slot 0 untouched, slot 1 written with an empty text and
        // slot 2 holding the line.
        std::vector<std::string> expected(10, "?");
        for (std::size_t d = 0; d < c.slots.size(); ++d) expected[d] = c.slots[d];
        EXPECT_EQ(current_slots(), expected) << c.pattern << " / " << c.line;
    }
}

TEST(match, slots_of_digits_not_in_the_pattern_keep_their_text) {
    // Filled once only: the second match writes slot 5 and must leave what the first put into
    // slots 0 and 1.
    fill_slots("?");
    ASSERT_EQ(match_and_capture("Bob says hi", "%0 says %1", nullptr), 1);
    ASSERT_EQ(match_and_capture("the orc arrives", "%5 arrives", nullptr), 1);
    EXPECT_STREQ(arg_slots[0], "Bob");
    EXPECT_STREQ(arg_slots[1], "hi");
    EXPECT_STREQ(arg_slots[5], "the orc");
    // A failed match leaves every slot alone.
    EXPECT_EQ(match_and_capture("nothing", "%3 leaves", nullptr), 0);
    EXPECT_STREQ(arg_slots[3], "?");
}

TEST_F(match_test, matcher_agrees_with_reference_on_random_patterns) {
    list_insert(global_variables.get(), "x", "ab");
    list_insert(global_variables.get(), "y", "%2c");   // a value may bring a marker along
    // A fixed seed makes a failing run repeatable; the assertion texts put pattern and line in
    // brackets so that leading and trailing spaces show.
    std::mt19937 rng(20261220);
    for (int i = 0; i < 20000; ++i) {
        std::string pattern = random_text(rng, 6, pattern_alphabet);
        if (rng() % 4 == 0) pattern = "^" + pattern;
        std::string line = random_text(rng, 12, line_alphabet);
        ref_result expected = ref_match(line, pattern, nullptr);
        fill_slots("?");
        ASSERT_EQ(match_and_capture(line.c_str(), pattern.c_str(), nullptr), expected.matched ? 1 : 0)
            << "pattern [" << pattern << "] line [" << line << "]";
        ASSERT_EQ(current_slots(), ref_slots(expected)) << "pattern [" << pattern << "] line [" << line << "]";
    }
}

// The indexed list walk against a plain walk in key order, while the list and the
// variables change between lines.
TEST_F(match_test, list_index_agrees_with_key_order_walk) {
    list_insert(global_variables.get(), "x", "ab");
    list_owner list = list_new();
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    for (int round = 0; round < 300; ++round) {
        // Entries change every tenth round and the variable every seventh, so there are rounds
        // with either change alone, with both and with neither. An index kept from earlier rounds
        // must notice each kind of change.
        if (round % 10 == 0) {
            for (int k = 0; k < 20; ++k) {
                std::string key = random_text(rng, 5, pattern_alphabet);
                if (rng() % 5 == 0) key = "^" + key;
                // Short random keys repeat often; looking first keeps every key in the list once.
                if (!list_find(list.get(), key.c_str())) list_insert(list.get(), key.c_str(), "");
            }
            if (list_entry* first = list->next.get()) list_delete(list.get(), first);
        }
        if (round % 7 == 0) {
            list_entry* x = list_find(global_variables.get(), "x");
            // The new value may be empty. The keys containing "$x" stay the same while the
            // patterns they stand for change, so comparing keys alone would not reveal that an
            // index is out of date.
            std::string value = random_text(rng, 2, {"a", "b", "c"});
            if (x) list_delete(global_variables.get(), x);
            list_insert(global_variables.get(), "x", value.c_str());
        }
        for (int l = 0; l < 20; ++l) {
            std::string line = random_text(rng, 14, line_alphabet);
            const list_entry* expected = nullptr;
            // If no entry matches, this ends with matched false, so ref_slots expects every slot
            // to be "?" still: a search without a hit may not leave captures of its failed
            // attempts.
            ref_result expected_match;
            for (const list_entry* e = list->next.get(); e; e = e->next.get()) {
                expected_match = ref_match(line, e->key, nullptr);
                if (expected_match.matched) {
                    expected = e;
                    break;
                }
            }
            fill_slots("?");
            const list_entry* got = prefilter_first_match(list.get(), line.c_str(), nullptr);
            ASSERT_EQ(got, expected) << "line [" << line << "] expected [" << (expected ? expected->key : "") << "]";
            ASSERT_EQ(current_slots(), ref_slots(expected_match)) << line;
        }
    }
}

// Every substitute in key order, each on the previous result, against the same chain
// walked with the reference matcher.
TEST_F(match_test, substitute_chain_agrees_with_key_order_walk) {
    list_insert(global_variables.get(), "x", "ab");
    std::mt19937 rng(99);
    // A value may name a digit its own key does not capture. It then gets what an earlier
    // substitute left in that slot, or the "?" of the fill, so the slots must carry over from
    // entry to entry in both walks.
    const std::vector<std::string> replacement_alphabet = {"a", "b", "c", " ", "%1", "%2", "%0", "$x", ""};
    for (int round = 0; round < 200; ++round) {
        list_owner subs = list_new();
        // Short lists are walked, longer ones go through the index: both must agree.
        int count = round % 2 == 0 ? 12 : 40;
        for (int k = 0; k < count; ++k) {
            std::string key = random_text(rng, 4, pattern_alphabet);
            if (rng() % 5 == 0) key = "^" + key;
            std::string value = random_text(rng, 3, replacement_alphabet);
            if (!list_find(subs.get(), key.c_str())) list_insert(subs.get(), key.c_str(), value.c_str());
        }
        for (int l = 0; l < 10; ++l) {
            std::string line = random_text(rng, 12, line_alphabet);
            std::string expected = line;
            fill_slots("?");
            for (const list_entry* e = subs->next.get(); e; e = e->next.get()) {
                ref_result r = ref_match(expected, e->key, nullptr);
                if (!r.matched) continue;
                // Only digits this match captured are copied; the others keep the text of earlier
                // substitutes for the values still to come.
                for (int d = 0; d < 10; ++d)
                    if (r.set[d]) std::strcpy(arg_slots[d], r.captures[d].c_str());
                char out[text_cap];
                substitute_args_and_variables(e->value.c_str(), out, nullptr);
                expected = out;
            }
            std::vector<std::string> expected_slots = current_slots();
            fill_slots("?");
            char buf[text_cap];
            std::strcpy(buf, line.c_str());
            // Carries the progress through the list from call to call: the search resumes behind
            // the last hit, so each substitute is applied at most once and the loop ends even if a
            // replacement would match its own key again.
            std::size_t position = 0;
            while (const list_entry* e = prefilter_next_match(subs.get(), buf, nullptr, &position)) {
                char out[text_cap];
                substitute_args_and_variables(e->value.c_str(), out, nullptr);
                std::strcpy(buf, out);
            }
            ASSERT_EQ(std::string(buf), expected) << "line [" << line << "] round " << round;
            ASSERT_EQ(current_slots(), expected_slots) << line;
        }
    }
}

TEST_F(match_test, a_large_list_tries_only_patterns_whose_text_occurs) {
    list_owner list = list_new();
    for (int i = 0; i < 10000; ++i) {
        std::string key = "monster" + std::to_string(i) + " attacks %1";
        list_insert(list.get(), key.c_str(), "");
    }
    list_insert(list.get(), "%0 shouts %1", "");
    // The counter keeps running across lookups, so only the difference counts. The bound of 50
    // covers both searches below, against a list of 10001 patterns, 10000 of which share the text
    // " attacks ".
    std::size_t before = prefilter_attempts();
    const list_entry* hit = prefilter_first_match(list.get(), "The monster4711 attacks you!", nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->key, "monster4711 attacks %1");
    EXPECT_STREQ(arg_slots[1], "you!");
    const list_entry* shout = prefilter_first_match(list.get(), "Bob shouts hello", nullptr);
    ASSERT_NE(shout, nullptr);
    EXPECT_EQ(shout->key, "%0 shouts %1");
    // Only patterns sharing a rare piece with the line were run at all.
    EXPECT_LT(prefilter_attempts() - before, 50u);
}

struct action_test : client_test {
    session_record* game = nullptr;
    void SetUp() override {
        client_test::SetUp();
        make_game();
    }
    // The active session "game" with lists of its own (made again after a reset of the client).
    void make_game() {
        game = session_create("game", "", -1);
        active_session = game;
    }
    // The base class is torn down with no session active.
    void TearDown() override {
        active_session = nullptr;
        client_test::TearDown();
    }
    // Compares whole rows, so a row with anything before or after the text is not counted.
    int count_rows(const std::string& text) {
        auto rows = output_rows();
        return static_cast<int>(std::count(rows.begin(), rows.end(), text));
    }
};

TEST_F(action_test, first_action_in_key_order_fires_and_is_announced) {
    // Inserted first but sorted second: "Bob" is a prefix of "Bob tells" and comes before it in
    // key order. Both match the line, and only the first in that order may fire.
    list_insert(game->actions.get(), "Bob tells", "#nop second");
    list_insert(game->actions.get(), "Bob", "#nop first");
    trigger_actions("Bob tells you", game);
    EXPECT_EQ(count_rows("[ACTION: #nop first]"), 1);
    EXPECT_EQ(count_rows("[ACTION: #nop second]"), 0);
}

TEST_F(action_test, announcement_needs_active_session_and_switch) {
    list_insert(game->actions.get(), "ping", "#nop %0");
    session_record* other = session_create("other", "", -1);
    list_insert(other->actions.get(), "ping", "#nop x");
    struct { session_record* session; int switch_on; int shown; } cases[] = {
        {game, 1, 1}, {game, 0, 0}, {other, 1, 0}};
    for (const auto& c : cases) {
        // Both resets are needed per case because shown_lines would otherwise still include the
        // announcement of the case before.
        reset_cells();
        reset_screen();
        settings.message_switches[kind_action] = c.switch_on;
        trigger_actions("ping", c.session);
        EXPECT_EQ(static_cast<int>(shown_lines().size()), c.shown) << c.switch_on;
    }
}

TEST_F(action_test, password_prompt_turns_echo_off_for_the_active_session_only) {
    session_record* other = session_create("other", "", -1);
    struct { const char* line; session_record* session; int echo_after; } cases[] = {
        {"Password:", game, 0},
        {"Password: ", game, 0},
        {"Password:", other, 1},
        {"Enter your Password:", game, 1},
        {"password:", game, 1},
        {"Password", game, 1},
    };
    for (const auto& c : cases) {
        // Switched on again for every case, since a matching prompt leaves it off and would hide a
        // later case that should not touch it.
        settings.input_echo = 1;
        trigger_actions(c.line, c.session);
        EXPECT_EQ(settings.input_echo, c.echo_after) << c.line;
    }
}

TEST_F(action_test, actions_firing_actions_stop_at_the_depth_limit) {
    // Listing the highlights shows a message that the session's actions see again.
    list_insert(game->actions.get(), "HIGHLIGHTS HAVE", "#highlight");
    // With announcements off, the rows counted below come from the listing and the depth limit
    // alone.
    settings.message_switches[kind_action] = 0;
    trigger_actions("HIGHLIGHTS HAVE", game);
    EXPECT_EQ(count_rows("#ACTION NESTING TOO DEEP - STOPPED."), 1);
    // The header itself contains "HIGHLIGHTS HAVE", so each listing fires the action once more.
    // One header per permitted level is printed, then the stop message takes the place of the
    // next.
    EXPECT_EQ(count_rows("#THESE HIGHLIGHTS HAVE BEEN DEFINED:"), action_nesting_max);
    // The chain is over: the next line fires normally again.
    reset_client();
    make_game();
    settings.message_switches[kind_action] = 0;
    // "once" does not occur in the listing's header, so this action runs a single time. A nesting
    // count still at its limit would show up here as a missing header and a stop message.
    list_insert(game->actions.get(), "once", "#highlight");
    trigger_actions("once", game);
    EXPECT_EQ(count_rows("#THESE HIGHLIGHTS HAVE BEEN DEFINED:"), 1);
    EXPECT_EQ(count_rows("#ACTION NESTING TOO DEEP - STOPPED."), 0);
}

namespace {

// The first entry of list from index `from` on that the reference matcher takes, with its result.
const list_entry* ref_next(const listhead* list, const std::string& line, session_record* session,
                           std::size_t& position, ref_result& result) {
    // Counts entries from the head so that position means the same as in prefilter_next_match: one
    // past the hit, or the list's length when nothing is left. Entries before position are skipped
    // without touching result, so after a null return result may be left from an earlier call.
    std::size_t i = 0;
    for (const list_entry* e = list->next.get(); e; e = e->next.get(), ++i) {
        if (i < position) continue;
        result = ref_match(line, e->key, session);
        if (result.matched) {
            position = i + 1;
            return e;
        }
    }
    position = i;
    return nullptr;
}

}  // namespace

// A session's four lists share one scan of each line. The steps a server line takes (first
// action, antisubstitute, the substitute chain rewriting the line, every highlight) against
// key-order walks with the reference matcher, while entries and variables change between lines.
TEST_F(action_test, lists_of_one_session_agree_with_key_order_walks) {
    list_insert(game->variables.get(), "x", "ab");
    std::mt19937 rng(31337);
    // The numbers below rely on this order: 0 actions, 1 antisubstitutes, 2 substitutes, 3
    // highlights. The lists are changed in place, so the pointers hold for the whole test.
    listhead* lists[] = {game->actions.get(), game->antisubs.get(), game->substitutes.get(), game->highlights.get()};
    const std::vector<std::string> replacement_alphabet = {"a", "b", "c", " ", "%1", "%0", "$x", ""};
    auto add_random = [&](listhead* list) {
        std::string key = random_text(rng, 5, pattern_alphabet);
        if (rng() % 5 == 0) key = "^" + key;
        std::string value = random_text(rng, 3, replacement_alphabet);
        if (!list_find(list, key.c_str())) list_insert(list, key.c_str(), value.c_str());
    };
    for (listhead* list : lists)
        for (int k = 0; k < 12; ++k) add_random(list);
    for (int round = 0; round < 400; ++round) {
        // At most one list or the variable changes per round, so a shared scan has to notice a
        // change in any one of its sources while the others stay as they were.
        listhead* changed = lists[rng() % 4];
        switch (rng() % 4) {
        case 0: add_random(changed); break;
        case 1:
            if (changed->next) list_delete(changed, changed->next.get());
            break;
        case 2: {
            std::string value = random_text(rng, 2, {"a", "b", "c", "%1"});
            // The lookup needs no check: "x" is inserted before the loop, and each deletion here
            // is followed at once by a new insertion. The value may bring in a marker or be empty.
            list_delete(game->variables.get(), list_find(game->variables.get(), "x"));
            list_insert(game->variables.get(), "x", value.c_str());
            break;
        }
        default: break;   // the same lists again
        }
        for (int l = 0; l < 5; ++l) {
            std::string line = random_text(rng, 14, line_alphabet);
            std::string what = "round " + std::to_string(round) + " line [" + line + "]";
            // Fresh for each line, because ref_next leaves it unwritten on an empty list; the slot
            // check below then still sees an unmatched result.
            ref_result want_result;
            std::size_t ref_position = 0, position = 0;

            const list_entry* want = ref_next(lists[0], line, game, ref_position, want_result);
            fill_slots("?");
            ASSERT_EQ(prefilter_first_match(lists[0], line.c_str(), game), want) << what;
            ASSERT_EQ(current_slots(), ref_slots(want_result)) << what;

            ref_position = 0;
            want = ref_next(lists[1], line, game, ref_position, want_result);
            ASSERT_EQ(prefilter_first_match(lists[1], line.c_str(), game), want) << what;

            // The substitute chain: each replacement is the next one's line.
            std::string expected = line;
            ref_position = 0;
            fill_slots("?");
            while (const list_entry* e = ref_next(lists[2], expected, game, ref_position, want_result)) {
                for (int d = 0; d < 10; ++d)
                    if (want_result.set[d]) std::strcpy(arg_slots[d], want_result.captures[d].c_str());
                char out[text_cap];
                substitute_args_and_variables(e->value.c_str(), out, game);
                expected = out;
            }
            char buf[text_cap];
            std::strcpy(buf, line.c_str());
            // The search starts over at the head of the list. In the loop buf keeps its address
            // while its text changes, so a scan remembered by pointer alone would report hits for
            // the old text.
            position = 0;
            fill_slots("?");
            while (const list_entry* e = prefilter_next_match(lists[2], buf, game, &position)) {
                char out[text_cap];
                substitute_args_and_variables(e->value.c_str(), out, game);
                std::strcpy(buf, out);
            }
            ASSERT_EQ(std::string(buf), expected) << what;

            // Every highlight on the rewritten line, in key order.
            std::vector<const list_entry*> want_all, got_all;
            ref_position = 0;
            while (const list_entry* e = ref_next(lists[3], expected, game, ref_position, want_result)) want_all.push_back(e);
            // Here the line stays the same between calls and only position moves, so several
            // highlights can be collected from one text. They are compared as pointers, which
            // checks both the entries and their order.
            position = 0;
            while (const list_entry* e = prefilter_next_match(lists[3], buf, game, &position)) got_all.push_back(e);
            ASSERT_EQ(got_all, want_all) << what;
        }
    }
}

// Actions that define and delete actions while lines arrive: each line sees the list as the
// previous lines' actions left it.
TEST_F(action_test, actions_defined_and_deleted_by_actions_fire_from_the_next_line) {
    settings.message_switches[kind_action] = 0;
    for (int i = 0; i < 40; ++i) {   // enough patterns that lines go through the scan
        std::string key = "filler " + std::to_string(i) + " here";
        list_insert(game->actions.get(), key.c_str(), "#variable {seen} {filler}");
    }
    // A reference inside braces needs one more % for each level.
    list_insert(game->actions.get(), "^learn %1", "#action {%%1 appears} {#variable {seen} {%%%1}}");
    // For "forget zebra" the capture fills the braces and the command becomes #unaction {zebra
    // appears}, the key that "learn zebra" defined. The okapi action has another key and must
    // survive, as the later step shows.
    list_insert(game->actions.get(), "^forget %1", "#unaction {%%1 appears}");
    // Run in order on one growing list. The first line finds no zebra action, the same line after
    // "learn zebra" does, and after "forget zebra" it finds none again.
    struct { const char* line; const char* seen; } steps[] = {
        {"a zebra appears", ""},
        {"learn zebra", ""},
        {"a zebra appears", "zebra"},
        {"learn okapi", ""},
        {"forget zebra", ""},
        {"a zebra appears", ""},
        {"an okapi appears", "okapi"},
        {"filler 7 here", "filler"},
    };
    for (const auto& s : steps) {
        list_delete(game->variables.get(), list_find(game->variables.get(), "seen"));
        // Emptied before every line, so an expected "" proves that no action set it during this
        // step, and a value from the step before cannot pass for a new one.
        list_insert(game->variables.get(), "seen", "");
        trigger_actions(s.line, game);
        // Looked up again after the line, since the fired command may have put a new entry in
        // place of the one inserted above.
        const list_entry* seen = list_find(game->variables.get(), "seen");
        ASSERT_NE(seen, nullptr) << s.line;
        EXPECT_EQ(seen->value, s.seen) << s.line;
    }
}
