// Files in the real program: the start-up file from HOME, a command file named on the command
// line with -v, #write from the keyboard, the shipped help.txt, and #help waiting for a key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "e2e/tmux_driver.h"

namespace {

std::string shipped(const std::string& name) {
    std::ifstream in(std::string(GORVEN_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void type(const tmux_session& t, const std::string& line) {
    t.send_text(line);
    t.send_key("Enter");
}

}  // namespace

TEST(files_e2e, startup_file_from_home_is_read_and_works) {
    tmux_session t;
    t.write_home_file("gorven.rc", "#nop start-up file\n#alias {hi} {#showme Hello from the rc}\n"
                                   "#variable {who} {world}\n");
    ASSERT_TRUE(t.start());
    // Quiet: the summary instead of the confirmations.
    ASSERT_TRUE(t.wait_for("#OK. 1 ALIASES LOADED."));
    EXPECT_TRUE(t.wait_for("#OK. 1 VARIABLES LOADED."));
    EXPECT_FALSE(t.wait_for("aliases {", 100));
    type(t, "hi");
    EXPECT_TRUE(t.wait_for("Hello from the rc"));
    type(t, "#showme {Hello $who}");
    EXPECT_TRUE(t.wait_for("Hello world"));
    // What the file defined is written back out in the file format.
    type(t, "#write {saved.cmd}");
    EXPECT_TRUE(t.wait_for("#COMMANDO-FILE WRITTEN."));
    EXPECT_EQ(t.read_file("saved.cmd"), "#alias {hi} {#showme Hello from the rc}\n#variable {who} {world}\n");
    type(t, "#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(files_e2e, verbose_start_with_a_named_file) {
    tmux_session t;
    t.write_home_file("gorven.rc", "#alias {never} {read}\n");
    t.write_file("other.rc", "#nop\n#alias {k} {kill %1}\n");
    ASSERT_TRUE(t.start({"-v", "other.rc"}));
    ASSERT_TRUE(t.wait_for("#Ok. {k} aliases {kill %1}."));
    EXPECT_FALSE(t.wait_for("LOADED.", 100));
    type(t, "#alias");
    EXPECT_TRUE(t.wait_for("{k}={kill %1}"));
    EXPECT_FALSE(t.wait_for("{never}", 100));
    type(t, "#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(files_e2e, shipped_help_and_a_long_topic_waiting_for_a_key) {
    tmux_session t;
    std::string help = shipped("help.txt");
    ASSERT_FALSE(help.empty());
    std::string big = "~BIGTOPIC\n";
    for (int i = 1; i <= 30; ++i) big += "topic line " + std::to_string(i) + "\n";
    // The long topic goes in front of the end marker of the shipped file.
    help.insert(help.rfind("~*"), big);
    t.write_file("help.txt", help);
    ASSERT_TRUE(t.start());
    type(t, "#help alias");
    ASSERT_TRUE(t.wait_for("#alias {name} {commands}     define an alias"));

    type(t, "#help bigtopic");
    ASSERT_TRUE(t.wait_for("*****PRESS ANY KEY*****"));
    EXPECT_TRUE(t.wait_for("topic line 25"));
    EXPECT_FALSE(t.wait_for("topic line 26", 200));
    t.send_text("x");
    ASSERT_TRUE(t.wait_for("topic line 30"));
    EXPECT_FALSE(t.wait_for("*****PRESS ANY KEY*****", 200));
    // The key only ended the pause: it was not typed into the input line.
    EXPECT_EQ(t.row(24), "");
    type(t, "#end");
    EXPECT_EQ(t.wait_exit(), 0);
}
