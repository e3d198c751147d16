// The shipped documents cover every command of the table: #help finds a topic for it in the
// shipped help.txt, and the README's command table and the manual page's command list each
// have its line, in the table's order (the order that decides abbreviations).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command/dispatch.h"
#include "files/files_fixture.h"
#include "files/help.h"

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

void expect_every_command_in_order(const std::vector<std::size_t>& at, const char* document) {
    for (int i = 0; i < command_count; ++i) {
        EXPECT_NE(at[i], std::string::npos) << document << " has no line for #" << command_table[i].keyword;
        if (i > 0 && at[i] != std::string::npos && at[i - 1] != std::string::npos) {
            EXPECT_LT(at[i - 1], at[i]) << document << ": #" << command_table[i].keyword << " before #"
                                        << command_table[i - 1].keyword;
        }
    }
}

TEST_F(documentation_test, help_has_a_topic_for_every_command) {
    write_file("help.txt", shipped("help.txt"));
    for (const command_entry& c : command_table) {
        reset_client();
        cmd_help(c.keyword, nullptr);
        std::vector<std::string> shown = shown_lines();
        ASSERT_FALSE(shown.empty()) << c.keyword;
        // The topic found begins with the command's own synopsis.
        std::string synopsis = std::string("#") + c.keyword;
        EXPECT_EQ(shown[0].rfind(synopsis, 0), 0u) << c.keyword << ": " << shown[0];
        EXPECT_TRUE(shown[0].size() == synopsis.size() || shown[0][synopsis.size()] == ' ')
            << c.keyword << ": " << shown[0];
    }
}

TEST_F(documentation_test, readme_and_manual_page_list_every_command_in_table_order) {
    std::string readme = shipped("README.md");
    std::size_t table = readme.find("| Command | What it does |");
    ASSERT_NE(table, std::string::npos);
    expect_every_command_in_order(command_lines(readme.substr(table), "| `#", " `"), "README.md");
    std::string page = shipped("man/gorven.1");
    std::size_t list = page.find("\n.Sh COMMANDS\n");
    ASSERT_NE(list, std::string::npos);
    expect_every_command_in_order(command_lines(page.substr(list, page.find("\n.Sh ", list + 1) - list), ".It Ic #", " \n"),
                                  "man/gorven.1");
}

}  // namespace
