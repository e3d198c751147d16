// The shipped documents cover every command of the table: #help finds a topic for it in the
// shipped help.txt, and the README's command table and the manual page's command list each
// have its line, in the table's order (the order that decides abbreviations).
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command/dispatch.h"
#include "files/files_fixture.h"
#include "commands/help.h"

namespace {

struct documentation_test : files_test {};

std::string shipped(const std::string& name) {
    std::ifstream in(std::string(GORVEN_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Where each command's line starts in the document (npos when missing), given the text
// that starts such a line and the text that ends the command word on it.
std::vector<std::size_t> command_lines(const std::string& text, const std::string& start,
                                       const std::string& word_ends) {
    std::vector<std::size_t> at;
    for (const command_entry& c : command_table) {
        std::size_t found = std::string::npos;
        std::string head = "\n" + start + c.keyword;
        for (std::size_t p = text.find(head); p != std::string::npos; p = text.find(head, p + 1)) {
            char next = text[p + head.size()];
            if (word_ends.find(next) != std::string::npos) {
                found = p;
                break;
            }
        }
        at.push_back(found);
    }
    return at;
}

// Every command has its line, and the lines are in the table's order.
void expect_commands_in_order(const std::vector<std::size_t>& at, const char* document) {
    std::size_t previous = 0;
    int previous_index = -1;
    for (int i = 0; i < command_count; ++i) {
        if (at[i] == std::string::npos) {
            ADD_FAILURE() << document << " has no line for #" << command_table[i].keyword;
            continue;
        }
        if (previous_index >= 0) {
            EXPECT_LT(previous, at[i]) << document << ": #" << command_table[i].keyword << " before #"
                                       << command_table[previous_index].keyword;
        }
        previous = at[i];
        previous_index = i;
    }
}

// Whether the line names the command: "#word" not followed by another letter.
bool names_command(const std::string& line, const std::string& word) {
    std::string mark = "#" + word;
    for (std::size_t p = line.find(mark); p != std::string::npos; p = line.find(mark, p + 1)) {
        std::size_t end = p + mark.size();
        if (end == line.size() || !std::isalpha(static_cast<unsigned char>(line[end]))) return true;
    }
    return false;
}

TEST_F(documentation_test, help_has_a_topic_for_every_command) {
    write_file("help.txt", shipped("help.txt"));
    for (const command_entry& c : command_table) {
        reset_client();
        cmd_help(c.keyword, nullptr);
        std::vector<std::string> shown = shown_lines();
        ASSERT_FALSE(shown.empty()) << c.keyword;
        // The topic found is the command's own: it names the command.
        bool named = false;
        for (const auto& line : shown) named = named || names_command(line, c.keyword);
        EXPECT_TRUE(named) << "#help " << c.keyword << " shows: " << shown[0];
    }
}

TEST_F(documentation_test, topics_the_general_help_names_are_found) {
    write_file("help.txt", shipped("help.txt"));
    cmd_help("", nullptr);
    std::string general;
    for (const auto& line : shown_lines()) general += line + "\n";
    for (const char* topic : {"language", "patterns", "colours", "keys", "files", "expressions", "tls"}) {
        EXPECT_NE(general.find(std::string("#help ") + topic), std::string::npos) << topic;
        reset_client();
        cmd_help(topic, nullptr);
        std::vector<std::string> shown = shown_lines();
        EXPECT_FALSE(shown.empty()) << topic;
        if (!shown.empty()) {
            EXPECT_NE(shown[0], "#Sorry, no help on that word.") << topic;
        }
    }
}

TEST_F(documentation_test, readme_and_manual_page_list_every_command_in_table_order) {
    std::string readme = shipped("README.md");
    std::size_t table = readme.find("| Command | What it does |");
    ASSERT_NE(table, std::string::npos);
    expect_commands_in_order(command_lines(readme.substr(table), "| `#", " `"), "README.md");
    std::string page = shipped("man/gorven.1");
    std::size_t list = page.find("\n.Sh COMMANDS\n");
    ASSERT_NE(list, std::string::npos);
    expect_commands_in_order(command_lines(page.substr(list, page.find("\n.Sh ", list + 1) - list), ".It Ic #", " \n"),
                             "man/gorven.1");
}

}  // namespace
