// Start-up: the banner and where it lands, HOME joined with no separator, the "-v" option
// and the file argument, and the switches it sets.
#include "core/startup.h"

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
#include "core/settings.h"
#include "core/signals.h"
#include "net/session.h"
#include "support/fixture.h"

namespace {

// A fresh temporary folder as the current folder, HOME set as given, both restored after.
struct startup_test : client_test {
    std::filesystem::path old_dir;
    std::filesystem::path dir;
    std::string old_home;
    // Tells an unset HOME from an empty one, so that TearDown can unset it again instead of
    // setting it to "".
    bool had_home = false;

    void SetUp() override {
        client_test::SetUp();
        old_dir = std::filesystem::current_path();
        // mkdtemp writes the real name over the six X's in place, so it needs this writable
        // string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "gorven-start-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        std::filesystem::current_path(dir);
        if (const char* h = std::getenv("HOME")) {
            had_home = true;
            old_home = h;
        }
        // The slash at the end matters: HOME and the file name are joined as they stand, so
        // "/tmp/d/" gives "/tmp/d/gorven.rc".
        setenv("HOME", (dir.string() + "/").c_str(), 1);
    }
    void TearDown() override {
        if (had_home) setenv("HOME", old_home.c_str(), 1);
        else unsetenv("HOME");
        // Leave the temporary folder before deleting it; with the error code passed in, a failed
        // delete does not throw out of TearDown.
        std::filesystem::current_path(old_dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        client_test::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // Takes the arguments by value because argv points into these strings. The program name goes
    // in before any pointer is taken, since an insert could move them. The closing null is not
    // counted: start({}) passes argc 1.
    void start(std::vector<std::string> args) {
        args.insert(args.begin(), "gorven");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        run_startup(static_cast<int>(args.size()), argv.data());
    }
    static bool row_shows(const std::string& text) {
        for (int r = 0; r < screen_rows; ++r)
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

// The banner covers ten rows, top to top + 9. Starting at row 2 it ends on row 11, so the next
// message lands on row 12.
void expect_banner_at(int top) {
    EXPECT_EQ(memory_row_text(top), "╒" + rule() + "╕");
    EXPECT_EQ(memory_row_text(top + 1), framed("            G O R V E N + + for OS/2            "));
    EXPECT_EQ(memory_row_text(top + 2), framed("               version  1.0 beta                "));
    for (int r = top + 3; r < top + 9; ++r) {
        std::string row = memory_row_text(r);
        // Sizes are in bytes: each side bar takes 3 in UTF-8, so a row of 48 single-byte
        // characters measures 54. The text of these six rows is left unchecked.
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
    // The name is relative, so it is found through the current folder that SetUp switched to.
    write("tab.txt", "north\n");
    start({});
    expect_banner_at(0);
}

TEST_F(startup_test, start_up_file_is_home_joined_without_separator) {
    // With no slash at the end, "pre" runs into "gorven.rc" and the file read is "pregorven.rc"
    // beside it.
    setenv("HOME", (dir.string() + "/pre").c_str(), 1);
    write("pregorven.rc", "#showme {from the prefixed file}\n");
    settings.verbose_read = 0;
    start({"-v"});
    EXPECT_TRUE(row_shows("from the prefixed file"));
    EXPECT_STREQ(startup.home_dir, (dir.string() + "/pre").c_str());
}

// A null shown skips the check for text. For "-x" a readable gorven.rc is in HOME, so the error
// message shows that it was not used instead.
TEST_F(startup_test, arguments_choose_verbose_and_the_file) {
    struct {
        std::vector<std::string> args;
        int verbose;
        const char* shown;  // the #showme of the file that was read
    } cases[] = {
        {{"-v"}, 1, "home file"},
        {{"-verbose", "named.rc"}, 1, "named file"},
        {{"named.rc", "ignored.rc"}, 0, nullptr},
        {{"-x"}, 0, nullptr},
    };
    write("gorven.rc", "#showme {home file}\n");
    write("named.rc", "#showme {named file}\n");
    write("ignored.rc", "#showme {ignored file}\n");
    for (const auto& c : cases) {
        // Clears the screen, or row_shows could find text left by the case before.
        reset_client();
        start(c.args);
        EXPECT_EQ(settings.verbose_read, c.verbose) << c.args[0];
        if (c.shown) {
            EXPECT_TRUE(row_shows(c.shown)) << c.args[0];
        }
        EXPECT_FALSE(row_shows("ignored file")) << c.args[0];
        if (c.args[0] == "-x") {
            EXPECT_TRUE(row_shows("#ERROR - COULDN'T OPEN THAT FILE."));
        }
    }
}

TEST_F(startup_test, home_too_long_for_the_buffer_reads_no_cut_path) {
    std::string home = dir.string() + "/" + std::string(1100, 'h');
    setenv("HOME", home.c_str(), 1);
    start({"-v"});
    EXPECT_STREQ(startup.home_dir, "");
    EXPECT_TRUE(row_shows("#ERROR - COULDN'T OPEN THAT FILE."));

    reset_client();
    // The slash and the p's bring HOME to 1021 characters whatever the folder's length, provided
    // that is under 1020. HOME alone is still stored whole, but "gorven.rc" would make the path
    // 1030.
    std::string almost = dir.string() + "/" + std::string(1020 - dir.string().size(), 'p');
    setenv("HOME", almost.c_str(), 1);
    start({});
    EXPECT_EQ(std::string(startup.home_dir), almost);
    EXPECT_TRUE(row_shows("#ERROR - COULDN'T OPEN THAT FILE."));
}

TEST_F(startup_test, switches_lists_and_tick_start_are_set) {
    // Cleared first, so that the ones and the time found afterwards can only come from start-up.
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
    start({});
    EXPECT_EQ(quit_requested, 0);
    std::raise(SIGTERM);
    EXPECT_EQ(quit_requested, 1);
    // The exit happens in a child process, so the flag stays 1 in this one and must be cleared by
    // hand for the tests that follow.
    EXPECT_EXIT(check_quit_request(), ::testing::ExitedWithCode(0), "");
    quit_requested = 0;
}

}  // namespace
