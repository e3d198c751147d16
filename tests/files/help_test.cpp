// #help: the general part, topics by upper-cased prefix, the end marker, the missing file,
// long lines, and the key prompt after every 25 lines of a topic.
#include "commands/help.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/cells.h"
#include "console/headless.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "base/text.h"
#include "files/files_fixture.h"

namespace {

using lines = std::vector<std::string>;

struct help_test : files_test {};

const char sorry[] = "#Sorry, no help on that word.";

const char sample[] =
    "General help, line one.\n"
    "Line two.\n"
    "~ACTION\n"
    "action text\n"
    "~ALIAS\n"
    "alias text\n"
    "more alias text\n"
    "~ALL\n"
    "all text\n"
    "~lower\n"
    "lower text\n"
    "~*\n"
    "~AFTER\n"
    "never reached\n";

}  // namespace

TEST_F(help_test, general_part_and_topics) {
    const std::string long_line(100, 'L');
    const struct {
        std::string file;
        std::string arg;
        lines shown;
    } cases[] = {
        {sample, "", {"General help, line one.", "Line two."}},
        {sample, "alias", {"alias text", "more alias text"}},
        {sample, "ALIAS", {"alias text", "more alias text"}},
        // A prefix finds the first topic in file order that begins with it.
        {sample, "al", {"alias text", "more alias text"}},
        {sample, "all", {"all text"}},
        {sample, "act", {"action text"}},
        // Braces stay in the argument; lower-case topic lines are never found.
        {sample, "{alias}", {sorry}},
        {sample, "lower", {sorry}},
        // Nothing after the end marker is searched.
        {sample, "after", {sorry}},
        // Without an end marker an unknown word ends the search silently.
        {"~ALIAS\nalias text\n", "zap", {}},
        // Two-character line ends read like one-character ones.
        {"General\r\n~ALIAS\r\nalias text\r\n~*\r\n", "alias", {"alias text"}},
        {"General\r\n~ALIAS\r\nalias text\r\n~*\r\n", "", {"General"}},
        // Lines come in pieces of 79 characters; none of their characters is lost.
        {"~LONG\n" + long_line + "\n" + std::string(79, 'x') + "\nlast line without end", "long",
         {long_line.substr(0, 79), long_line.substr(79), std::string(79, 'x'), "last line without end"}},
        // An argument longer than a topic marker is cut, not overrun.
        {sample, std::string(500, 'a'), {sorry}},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(row++);
        reset_client();
        write_file("help.txt", c.file);
        EXPECT_EQ(cmd_help(c.arg.c_str(), nullptr), nullptr);
        EXPECT_EQ(shown_lines(), c.shown);
    }
}

TEST_F(help_test, missing_help_file) {
    session_record* s = add_session("mud");
    EXPECT_EQ(cmd_help("alias", s), s);
    EXPECT_EQ(shown_lines(), lines{"#help.txt not found, no help available."});
}

TEST_F(help_test, long_topics_wait_for_a_key_after_every_25_lines) {
    const struct { int topic_lines, prompts; } cases[] = {{24, 0}, {25, 1}, {49, 1}, {60, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic_lines);
        reset_client();
        std::string file = "~BIG\n";
        for (int i = 1; i <= c.topic_lines; ++i) file += "line " + std::to_string(i) + "\n";
        write_file("help.txt", file + "~NEXT\nnot shown\n");
        copy_text(screen.status_text, sizeof screen.status_text, "status");
        headless_push_keys("abc");
        cmd_help("big", nullptr);
        // Each prompt took exactly one key; the others are still waiting.
        std::string left;
        while (key_waiting()) left += static_cast<char>(read_key_byte());
        EXPECT_EQ(left, std::string("abc").substr(static_cast<std::size_t>(c.prompts)));
        // Every line was shown in order, and no prompt is left on the screen.
        lines expected;
        for (int i = std::max(1, c.topic_lines - 22); i <= c.topic_lines; ++i)
            expected.push_back("line " + std::to_string(i));
        EXPECT_EQ(shown_lines(), expected);
        EXPECT_EQ(memory_row_text(status_row()), "status");
    }
}
