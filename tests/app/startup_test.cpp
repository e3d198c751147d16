// Start-up: the banner and where it lands, which start-up file is read (HOME's, the
// configuration folder's, a named one), the "-v" option, the -e lines and the switches.
#include "app/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aids/ticker.h"
#include "console/cells.h"
#include "console/screen.h"
#include "app/options.h"
#include "base/settings.h"
#include "base/signals.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/scoped_env.h"

namespace {

// A fresh temporary folder as the current folder, HOME set to it (with a trailing "/"), no
// XDG folders; the folder and the variables are restored after.
struct startup_test : client_test {
    std::filesystem::path old_dir;
    std::filesystem::path dir;
    scoped_env env;

    void SetUp() override {
        client_test::SetUp();
        old_dir = std::filesystem::current_path();
        std::string tmpl = (std::filesystem::temp_directory_path() / "gorven-start-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        std::filesystem::current_path(dir);
        env.set("HOME", dir.string() + "/");
        env.set("XDG_CONFIG_HOME", nullptr);
        env.set("XDG_DATA_HOME", nullptr);
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        client_test::TearDown();
    }
    // Writes a file under the temporary folder, making the folders on its way.
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    void start(std::vector<std::string> args) {
        args.insert(args.begin(), "gorven");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        startup_options options = options_parse(static_cast<int>(args.size()), argv.data());
        ASSERT_EQ(options.request, options_request::run);
        run_startup(options);
    }
    static bool row_shows(const std::string& text) {
        for (int r = 0; r < screen_rows(); ++r)
            if (memory_row_text(r).find(text) != std::string::npos) return true;
        return false;
    }
};

std::string framed(const std::string& text) { return "│" + text + "│"; }

std::string rule() {
    std::string r;
    for (int i = 0; i < 48; ++i) r += "═";
    return r;
}

void expect_banner_at(int top) {
    EXPECT_EQ(memory_row_text(top), "╒" + rule() + "╕");
    EXPECT_EQ(memory_row_text(top + 1), framed("            G O R V E N + + for OS/2            "));
    EXPECT_EQ(memory_row_text(top + 2), framed("               version  1.0 beta                "));
    for (int r = top + 3; r < top + 9; ++r) {
        std::string row = memory_row_text(r);
        ASSERT_EQ(row.size(), 48u + 2 * std::string("│").size()) << r;
        EXPECT_EQ(row.substr(0, 3), "│") << r;
        EXPECT_EQ(row.substr(row.size() - 3), "│") << r;
    }
    EXPECT_EQ(memory_row_text(top + 9), "╘" + rule() + "╛");
}

TEST_F(startup_test, banner_starts_on_row_two_without_tab_file) {
    start({});
    expect_banner_at(2);
    EXPECT_EQ(memory_row_text(0), "");
    EXPECT_EQ(memory_row_text(1), "");
    EXPECT_EQ(memory_row_text(12), "#ERROR - COULDN'T OPEN THAT FILE.");
    EXPECT_EQ(active_session, nullptr);
}

TEST_F(startup_test, banner_starts_on_row_zero_with_tab_file) {
    write("tab.txt", "north\n");
    start({});
    expect_banner_at(0);
}

TEST_F(startup_test, start_up_file_is_found_in_home_then_in_the_configuration_folder) {
    // Each file shows its own name when read (-v shows a command file's messages).
    const char* files[] = {"home/gorven.rc", "homegorven.rc", "gorven.rc", "cfg/gorven/gorven.rc",
                           "home/.config/gorven/gorven.rc", "named.rc"};
    struct {
        const char* home;          // under the temporary folder; nullptr: HOME unset
        const char* config_home;   // XDG_CONFIG_HOME under the folder; nullptr: unset
        std::vector<int> present;  // indexes into files
        std::vector<std::string> args;
        const char* shown;  // the file read, nullptr: none (the cannot-open message)
    } cases[] = {
        {"home", nullptr, {0, 1}, {"-v"}, "home/gorven.rc"},
        {"home/", nullptr, {0, 1}, {"-v"}, "home/gorven.rc"},
        {"home", nullptr, {1}, {"-v"}, nullptr},
        {nullptr, nullptr, {0, 2}, {"-v"}, "gorven.rc"},
        {"home", "cfg", {3, 4}, {"-v"}, "cfg/gorven/gorven.rc"},
        {"home", nullptr, {3, 4}, {"-v"}, "home/.config/gorven/gorven.rc"},
        {"home", "cfg", {0, 3}, {"-v"}, "home/gorven.rc"},
        {"home", "cfg", {0, 3, 5}, {"-v", "named.rc"}, "named.rc"},
        {"home", "cfg", {}, {"-v"}, nullptr},
    };
    for (const auto& c : cases) {
        std::string label = std::string(c.home ? c.home : "(no HOME)") + " " + (c.shown ? c.shown : "-");
        reset_client();
        for (const char* f : files) std::filesystem::remove(dir / f);
        for (int i : c.present) write(files[i], std::string("#showme {read ") + files[i] + "}\n");
        env.set("HOME", c.home ? (dir / c.home).string().c_str() : nullptr);
        env.set("XDG_CONFIG_HOME", c.config_home ? (dir / c.config_home).string().c_str() : nullptr);
        start(c.args);
        for (const char* f : files) {
            bool expected = c.shown != nullptr && std::string(c.shown) == f;
            EXPECT_EQ(row_shows(std::string("read ") + f), expected) << label << ": " << f;
        }
        EXPECT_EQ(row_shows("#ERROR - COULDN'T OPEN THAT FILE."), c.shown == nullptr) << label;
    }
}

TEST_F(startup_test, execute_lines_run_in_order_after_the_start_up_file) {
    write("gorven.rc", "#variable {x} {from the file}\n");
    start({"-e", "#showme {one $x}", "--execute", "#showme {two}"});
    std::vector<std::string> lines = shown_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "one from the file");
    EXPECT_EQ(lines.back(), "two");
}

TEST_F(startup_test, home_too_long_for_the_buffer_reads_no_cut_path) {
    std::string home = dir.string() + "/" + std::string(1100, 'h');
    env.set("HOME", home);
    start({"-v"});
    EXPECT_STREQ(startup.home_dir, "");
    EXPECT_TRUE(row_shows("#ERROR - COULDN'T OPEN THAT FILE."));

    reset_client();
    std::string almost = dir.string() + "/" + std::string(1020 - dir.string().size(), 'p');
    env.set("HOME", almost);
    start({});
    EXPECT_EQ(std::string(startup.home_dir), almost);
    EXPECT_TRUE(row_shows("#ERROR - COULDN'T OPEN THAT FILE."));
}

TEST_F(startup_test, switches_lists_and_tick_start_are_set) {
    for (int& on : settings.message_switches) on = 0;
    ticker.tick_start = 0;
    std::time_t before = std::time(nullptr);
    start({});
    for (int on : settings.message_switches) EXPECT_EQ(on, 1);
    EXPECT_GE(ticker.tick_start, before);
    EXPECT_LE(ticker.tick_start, std::time(nullptr));
    EXPECT_EQ(screen.output_written, 1);  // the banner and the message were shown
}

TEST_F(startup_test, quit_signal_only_sets_the_flag_until_checked) {
    // Start-up runs the alarm thread: the child is started afresh rather than forked from a
    // process with threads, which could leave it holding a lock another thread had.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start({});
    EXPECT_EQ(quit_requested, 0);
    std::raise(SIGTERM);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EXIT(check_quit_request(), ::testing::ExitedWithCode(0), "");
    quit_requested = 0;
}

}  // namespace
