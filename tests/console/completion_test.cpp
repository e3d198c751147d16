// Tab completion: the first list word that continues the last typed word, and tab.txt.
#include "console/completion.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/cells.h"
#include "console/editor.h"
#include "console/headless.h"
#include "console/screen.h"
#include "base/settings.h"
#include "support/fixture.h"

namespace {

// Runs the test inside a fresh temporary folder and goes back afterwards.
struct in_temp_folder {
    // Initialised before the constructor body runs, so it holds the folder to return to and not
    // the temporary one.
    std::filesystem::path old_dir = std::filesystem::current_path();
    std::filesystem::path dir;
    in_temp_folder() {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string, not a literal.
        std::string tmpl = (std::filesystem::temp_directory_path() / "gorven-tab-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        std::filesystem::current_path(dir);
    }
    ~in_temp_folder() {
        // Leaves the folder before deleting it, so the process is not left with a removed working
        // directory.
        std::filesystem::current_path(old_dir);
        std::error_code ec;
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::filesystem::remove_all(dir, ec);
    }
};

// Feeds one byte per key, so a UTF-8 letter arrives as several calls. The cursor is set to the
// editing column before each key, as the editor expects.
void type_text(const std::string& text) {
    for (char c : text) {
        set_cursor(editor.input_col, input_row());
        edit_key(std::string(1, c).c_str(), {});
    }
}

void press_tab() {
    set_cursor(editor.input_col, input_row());
    edit_key("\t", {});
}

struct completion_test : client_test {};

TEST_F(completion_test, completes_from_the_first_matching_word) {
    // A candidate must be longer than the typed word: "north" skips the equal entry and becomes
    // "northeast", while "northwestward" matches nothing. Case counts, so "NO" stays. After "go "
    // the last word is empty and the first list word is taken; an empty list entry is passed over.
    struct {
        std::vector<std::string> words;
        const char* typed;
        const char* after;
    } cases[] = {
        {{"north", "northeast"}, "no", "north"},
        {{"northeast", "north"}, "north", "northeast"},
        {{"north", "northeast"}, "NO", "NO"},
        {{"north", "south"}, "go ", "go north"},
        {{"north"}, "northwestward", "northwestward"},
        {{"", "north"}, "n", "north"},
        {{"world"}, "say hello wor", "say hello world"},
        {{"look", "north"}, "", "look"},  // an empty line takes the first word
        {{}, "no", "no"},
    };
    for (const auto& c : cases) {
        reset_client();
        completion_words = c.words;
        type_text(c.typed);
        press_tab();
        EXPECT_STREQ(editor.input_line, c.after) << c.typed;
        EXPECT_EQ(memory_row_text(input_row()), c.after) << c.typed;
        // Byte length equals column here because all the words are ASCII.
        EXPECT_EQ(editor.input_col, static_cast<int>(std::string(c.after).size())) << c.typed;
    }
}

TEST_F(completion_test, only_a_blank_starts_a_word) {
    completion_words = {"north"};
    // Set directly, since a typed tab would trigger completion. The word to complete is then the
    // whole "x\tno", which "north" does not continue.
    editor_set_line("x\tno");
    press_tab();
    EXPECT_STREQ(editor.input_line, "x\tno");
}

// Tab goes on through the candidates (commands after the command character, tab.txt, the
// words on screen newest first), then back to the word as typed; Shift-Tab goes back.
TEST_F(completion_test, tab_cycles_through_commands_list_words_and_game_words) {
    // The cycle has one more position than there are candidates, the extra one being the text as
    // typed. With two candidates TTT is back at "no" and TTTT gives "north" again; S from the
    // start goes to the last candidate. For "or" the order is orcish from the list, orcling from
    // the newer line, then orc-chief from the older one; the second orcling is not offered again.
    struct {
        std::vector<std::string> words;       // tab.txt
        std::vector<std::string> game;        // lines shown, oldest first
        const char* typed;
        const char* keys;                     // T Tab, S Shift-Tab
        const char* after;
    } cases[] = {
        {{"north", "northeast"}, {}, "no", "T", "north"},
        {{"north", "northeast"}, {}, "no", "TT", "northeast"},
        {{"north", "northeast"}, {}, "no", "TTT", "no"},          // back to the word as typed
        {{"north", "northeast"}, {}, "no", "TTTT", "north"},
        {{"north", "northeast"}, {}, "no", "S", "northeast"},
        {{"north", "northeast"}, {}, "no", "TTS", "north"},
        {{"north", "northeast"}, {}, "no", "SS", "north"},
        {{"north"}, {}, "north", "T", "north"},                    // nothing longer: unchanged
        // The game's words after the list's, newest first, each once.
        {{"orcish"}, {"an orc-chief and an orcling", "the orcling sleeps"}, "kill or", "T", "kill orcish"},
        {{"orcish"}, {"an orc-chief and an orcling", "the orcling sleeps"}, "kill or", "TT", "kill orcling"},
        {{"orcish"}, {"an orc-chief and an orcling", "the orcling sleeps"}, "kill or", "TTT", "kill orc-chief"},
        {{"orcish"}, {"an orc-chief and an orcling", "the orcling sleeps"}, "kill or", "TTTT", "kill or"},
        {{}, {"Bob's sword, (glowing)"}, "look glo", "T", "look glowing"},
        {{}, {"Bob's sword"}, "look Bo", "T", "look Bob's"},
        {{}, {"\u00e9p\u00e9e longue"}, "get \u00e9", "T", "get \u00e9p\u00e9e"},
        // Commands after the command character, in the table's order, before the rest.
        {{"#alarm"}, {}, "#al", "T", "#alias"},
        {{"#alarm"}, {}, "#al", "TT", "#all"},
        {{"#alarm"}, {}, "#al", "TTT", "#alarm"},
        {{}, {}, "say al", "T", "say al"},                        // no command character: no commands
        {{}, {}, "#zz", "T", "#zz"},
    };
    for (const auto& c : cases) {
        reset_client();
        completion_words = c.words;
        // Kept without the command character, yet "#al" yields "#alias" and "#all". List words are
        // matched with the character included, which is why "#alarm" comes third.
        completion_commands = {"action", "alias", "all", "zap"};
        for (const auto& line : c.game) screen_write_line(line.c_str());
        type_text(c.typed);
        for (const char* k = c.keys; *k; ++k) {
            set_cursor(editor.input_col, input_row());
            edit_key(*k == 'T' ? "\t" : "\xe0\x0f", {});
        }
        EXPECT_STREQ(editor.input_line, c.after) << c.typed << " " << c.keys;
    }
}

TEST_F(completion_test, game_words_come_from_the_newest_thousand_rows_of_screen_and_scrollback) {
    // The limit is 1000 rows counted from the newest. "alphanew" takes one, which leaves 999 for
    // w999 down to w1, so w0 and "alphaold" fall outside.
    screen_write_line("alphaold");
    for (int i = 0; i < completion_text_rows; ++i) screen_write_line(("w" + std::to_string(i)).c_str());
    screen_write_line("alphanew");
    EXPECT_EQ(completion_candidates("alpha"), std::vector<std::string>{"alphanew"});
    std::vector<std::string> rows = completion_candidates("w");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(completion_text_rows - 1));
    EXPECT_EQ(rows.front(), "w999");
    EXPECT_EQ(rows.back(), "w1");
}

TEST_F(completion_test, completion_with_the_echo_off_shows_nothing) {
    // The word is still completed in input_line and the column still advances to 6; just the
    // drawing is suppressed.
    settings.input_echo = 0;
    completion_words = {"secret"};
    type_text("se");
    press_tab();
    EXPECT_STREQ(editor.input_line, "secret");
    EXPECT_EQ(memory_row_text(input_row()), "");
    EXPECT_EQ(editor.input_col, 6);
}

TEST_F(completion_test, completes_the_word_before_the_cursor_in_the_middle_of_the_line) {
    completion_words = {"northeast"};
    type_text("go no now");
    for (int i = 0; i < 4; ++i) edit_key("\xe0\x4b", {});  // Left to just after "no"
    press_tab();
    EXPECT_STREQ(editor.input_line, "go northeast now");
    // The cursor stood at column 5, after "go no", and the inserted "rtheast" has 7 characters: 5
    // + 7 = 12.
    EXPECT_EQ(editor.input_col, 12);
    EXPECT_EQ(memory_row_text(input_row()), "go northeast now");
}

TEST_F(completion_test, a_long_rest_scrolls_the_row_sideways) {
    // The word has 104 characters, so the completed line has 70 + 1 + 104 = 175, far more than the
    // row holds, and the view starts at character 96.
    completion_words = {"x" + std::string(100, 'b') + "END"};
    type_text(std::string(70, 'a') + " x");
    ASSERT_EQ(editor.input_col, 72);
    press_tab();
    // The cursor stays on the row's last column; the row shows the line's last 79 characters.
    EXPECT_EQ(editor.input_col, 79);
    std::string line = std::string(70, 'a') + " " + completion_words[0];
    EXPECT_EQ(std::string(editor.input_line), line);
    EXPECT_EQ(memory_row_text(input_row()), line.substr(line.size() - 79));
}

TEST_F(completion_test, completion_stops_at_the_line_limit) {
    completion_words = {"abcdefghij"};
    // The line starts two characters short of the limit once " a" is added. Of the missing
    // "bcdefghij" just "bc" fits, and the cut is signalled by a single beep.
    std::string typed(line_max_chars - 4, 'z');
    editor_set_line((typed + " a").c_str());
    press_tab();
    EXPECT_EQ(std::string(editor.input_line), typed + " abc");
    EXPECT_EQ(headless_stats.beeps, 1);
}

TEST_F(completion_test, loads_tab_file_lines_and_pieces) {
    in_temp_folder folder;
    {
        std::ofstream out("tab.txt", std::ios::binary);
        // Lines are cut into pieces of at most 1023 characters: 2000 gives 1023 and 977, while
        // exactly 1023 gives one piece with no empty one after it. An empty line is kept as an
        // empty word, the CR before a line feed is dropped, and the last line counts without a
        // line end.
        out << "north\n\nsouth\r\n" << std::string(1023, 'x') << "\n" << std::string(2000, 'y') << "\nlast";
    }
    load_completions("tab.txt");
    std::vector<std::string> expected = {"north", "", "south", std::string(1023, 'x'),
                                         std::string(1023, 'y'), std::string(977, 'y'), "last"};
    EXPECT_EQ(completion_words, expected);
    // A successful load writes nothing on the screen.
    EXPECT_EQ(memory_row_text(0), "");
}

TEST_F(completion_test, missing_tab_file_says_so_and_moves_two_rows) {
    // The folder is new and empty, so no tab.txt can be found in it.
    in_temp_folder folder;
    load_completions("tab.txt");
    EXPECT_TRUE(completion_words.empty());
    EXPECT_EQ(memory_row_text(0), "no tab.txt file, no completion list");
    EXPECT_EQ(screen.out_row, 2);
    EXPECT_EQ(screen.out_col, 0);
}

}  // namespace
