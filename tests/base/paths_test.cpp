// Where help.txt and tab.txt are found: the current folder first, then the user's data
// folder ($XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute), then the
// installed folders; and a path too long for a working buffer is left out.
#include "base/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/scoped_env.h"

namespace {

// Gives each test a fresh temporary folder and makes its work subfolder the current one, so a bare
// file name is looked up there and not where the tests were started.
struct paths_test : ::testing::Test {
    std::filesystem::path old_dir;
    std::filesystem::path dir;
    scoped_env env;

    void SetUp() override {
        old_dir = std::filesystem::current_path();
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "gorven-paths-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        std::filesystem::create_directories(dir / "work");
        std::filesystem::current_path(dir / "work");
    }
    void TearDown() override {
        // The old folder is restored first, so the process does not stand in a folder that is
        // being removed. The error_code form keeps a failed removal from throwing.
        std::filesystem::current_path(old_dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void write(const std::string& name) {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << "x\n";
    }
};

TEST_F(paths_test, data_file_is_taken_from_the_first_folder_holding_it) {
    const char* files[] = {"work/help.txt", "data/gorven/help.txt", "home/.local/share/gorven/help.txt"};
    // The numbers in present index files. With an absolute XDG_DATA_HOME the home folder is not
    // tried: the third row has a file only there and still gives the bare name. That bare name is
    // also the answer when no folder holds the file, as in the last row.
    struct {
        const char* data_home;  // XDG_DATA_HOME: under the folder, "rel" as given, nullptr unset
        std::vector<int> present;
        const char* found;  // relative to the folder; "help.txt" is the bare name
    } cases[] = {
        {"data", {0, 1, 2}, "help.txt"},
        {"data", {1, 2}, "data/gorven/help.txt"},
        {"data", {2}, "help.txt"},
        {nullptr, {1, 2}, "home/.local/share/gorven/help.txt"},
        {"rel", {2}, "home/.local/share/gorven/help.txt"},
        {nullptr, {}, "help.txt"},
    };
    env.set("HOME", (dir / "home").string());
    for (const auto& c : cases) {
        // The rows share one folder, so files left by the row before must go first.
        for (const char* f : files) std::filesystem::remove(dir / f);
        for (int i : c.present) write(files[i]);
        if (c.data_home == nullptr) env.set("XDG_DATA_HOME", nullptr);
        else if (std::string(c.data_home) == "rel") env.set("XDG_DATA_HOME", "rel");
        else env.set("XDG_DATA_HOME", (dir / c.data_home).string());
        std::string expected = std::string(c.found) == "help.txt" ? "help.txt" : (dir / c.found).string();
        EXPECT_EQ(paths_data_file("help.txt"), expected) << c.found << " of " << c.present.size();
    }
}

TEST_F(paths_test, data_folders_start_with_the_current_and_the_users_folder) {
    env.set("XDG_DATA_HOME", "/srv/data/");
    std::vector<std::string> folders = paths_data_folders();
    // An ASSERT, because the two lines below index the list. What follows the second folder is
    // left open.
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], "");
    EXPECT_EQ(folders[1], "/srv/data/gorven/");
}

TEST_F(paths_test, start_up_candidates_join_home_and_leave_out_what_does_not_fit) {
    // With its slash this is text_cap + 1 characters, too long for a buffer of text_cap even
    // before a file name is joined. The string must outlive the table, which keeps its c_str
    // pointer.
    std::string long_home = "/" + std::string(text_cap, 'h');
    // A missing and an empty HOME both give the bare file name and no .config candidate. A HOME
    // that is too long drops both paths built from it, while one from XDG_CONFIG_HOME stays.
    struct {
        const char* home;
        const char* config_home;
        std::vector<std::string> expected;
    } cases[] = {
        {"/u/al", nullptr, {"/u/al/gorven.rc", "/u/al/.config/gorven/gorven.rc"}},
        {"/u/al/", "/cfg", {"/u/al/gorven.rc", "/cfg/gorven/gorven.rc"}},
        {"/u/al", "relative", {"/u/al/gorven.rc", "/u/al/.config/gorven/gorven.rc"}},
        {nullptr, nullptr, {"gorven.rc"}},
        {"", "/cfg/", {"gorven.rc", "/cfg/gorven/gorven.rc"}},
        {long_home.c_str(), nullptr, {}},
        {long_home.c_str(), "/cfg", {"/cfg/gorven/gorven.rc"}},
    };
    for (const auto& c : cases) {
        env.set("XDG_CONFIG_HOME", c.config_home);
        // A std::string must not be built from a null pointer, and the cut keeps the long HOME out
        // of failure messages.
        std::string label = c.home ? std::string(c.home).substr(0, 20) : "(no HOME)";
        EXPECT_EQ(paths_startup_candidates(c.home), c.expected) << label;
    }
    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(paths_startup_file(long_home.c_str()), "");
}

}  // namespace
