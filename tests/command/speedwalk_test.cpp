/*
 * Checks how a word made of counts and direction letters becomes single steps. The word test is
 * tried alone, then whole lines are typed with a session present and the text sent is compared
 * with what steps builds. Other cases call walk_directions directly, to reach it without a session
 * or with a chosen count. The recorded path and the setting that turns the expansion off are
 * covered as well.
 */
#include "command/speedwalk.h"

#include <string>

#include "command/parser.h"
#include "base/settings.h"
#include "lists/list.h"
#include "support/wire_session.h"

using speedwalk_test = wire_test;

namespace {
// Builds the expected text with one line per letter: "ne" gives "n\n\re\n\r", and an empty string
// gives nothing.
std::string steps(const std::string& letters) {
    std::string wire;
    for (char c : letters) wire += std::string(1, c) + "\n\r";
    return wire;
}
}  // namespace

TEST(speedwalk, walk_words) {
    const struct {
        const char* word;
        bool walk;
    } cases[] = {
        {"3n2e", true}, {"nnwu", true}, {"news", true}, {"end", true}, {"n3", true},
        {"0n", true},   {"d", true},    {"", false},    {"3", false},  {"123", false},
        {"N", false},   {"nN", false},  {"3n e", false}, {"north", false}, {"n-s", false},
        {"\xE9n", false},
    };
    // A word needs at least one letter, so "3" fails, while a count left over at the end, as in
    // "n3", is allowed. "end" passes because e, n and d are all directions.
    for (const auto& c : cases) EXPECT_EQ(is_walk_string(c.word), c.walk) << '"' << c.word << '"';
}

TEST_F(speedwalk_test, typed_words_expand_into_steps) {
    const struct {
        const char* line;
        std::string wire;
    } cases[] = {
        {"3n2e", steps("nnnee")},
        {"nnwu", steps("nnwu")},
        {"10s", steps("ssssssssss")},
        {"n3", steps("n")},
        {"0n", ""},
        {"2n0e1w", steps("nnw")},
        {"3", "3\n\r"},
        {"N", "N\n\r"},
        {"news", steps("news")},
        {"end", steps("end")},
        {"news today", "news today\n\r"},
    };
    // A new session for each row keeps earlier steps out of sent(). In "2n0e1w" the zero drops the
    // e, leaving n, n, w.
    for (const auto& c : cases) {
        drop_sessions();
        reset_client();
        add_session("a");
        type_line(c.line);
        EXPECT_EQ(sent(), c.wire) << c.line;
    }
}

TEST_F(speedwalk_test, switched_off_words_go_out_unchanged) {
    add_session("a");
    settings.speedwalk_on = 0;
    type_line("3n");
    EXPECT_EQ(sent(), "3n\n\r");
}

TEST_F(speedwalk_test, steps_are_recorded_in_the_path) {
    session_record* s = add_session("a");
    type_line("2ne");
    // This must stop the test on a mismatch, since the next line reads exactly three moves.
    ASSERT_EQ(s->path_count, 3);
    EXPECT_EQ(std::string(s->path_moves, 3), "nne");
}

TEST_F(speedwalk_test, each_step_without_a_session_gives_the_message) {
    walk_directions("2n", nullptr);
    const std::string message = "#NO SESSION ACTIVE. USE THE #SESSION-COMMAND TO START ONE.";
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{message, message}));
}

TEST_F(speedwalk_test, huge_counts_are_held_at_the_maximum) {
    add_session("a");
    // The count does not fit in 32 bits, so it has to stop at the maximum and not wrap around; the
    // e behind it must still be sent once.
    std::string wire = sent_during([] { type_line("99999999999n1e"); });
    EXPECT_EQ(wire, steps(std::string(walk_count_max, 'n') + "e"));
    wire = sent_during([] { walk_directions("10000n", active_session); });
    EXPECT_EQ(wire, steps(std::string(walk_count_max, 'n')));
}
