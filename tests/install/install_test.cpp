// The installed client: the built tree installed into a temporary prefix and under a
// DESTDIR, and the Debian package built and unpacked. Each copy must answer --version and
// --help and, started in tmux from a folder of its own, find its help and its tab words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"

namespace {

namespace fs = std::filesystem;

// The command through sh with its standard error joined to the standard output read.
std::string shell(const std::string& command, int* status) {
    return run_program({"sh", "-c", "{ " + command + "; } 2>&1"}, status);
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary folder removed at the end.
struct temp_folder {
    fs::path path;
    temp_folder() {
        std::string tmpl = (fs::temp_directory_path() / "gorven-install-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    }
    ~temp_folder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Whether a Depends field ("a (>= 1), b | c, d") names the package.
bool depends_on(const std::string& depends, const std::string& package) {
    std::string name;
    for (char c : depends + ",") {
        if (c == ',' || c == '|' || c == ' ' || c == '(' || c == '\n') {
            if (name == package) return true;
            name.clear();
        } else if (c != ')') {
            name += c;
        }
    }
    return false;
}

// The installed tree under root (a prefix, or DESTDIR plus the prefix) holds every file.
void expect_installed_tree(const fs::path& root) {
    for (const char* file : {"bin/gorven", "share/gorven/help.txt", "share/gorven/tab.txt",
                             "share/man/man1/gorven.1", "share/doc/gorven/README.md"})
        EXPECT_TRUE(fs::is_regular_file(root / file)) << root / file;
    EXPECT_EQ(file_text(root / "share/gorven/help.txt"), file_text(fs::path(GORVEN_SOURCE_DIR) / "help.txt"));
    // man finds the page where it was put.
    int status = -1;
    std::string found = shell("MANPATH=" + quote_for_shell((root / "share/man").string()) + " man -w gorven", &status);
    EXPECT_EQ(found, (root / "share/man/man1/gorven.1").string() + "\n");
}

// The program answers --version, --help (naming its installed data folder) and an unknown
// option, each with its exit status and on its stream.
void expect_command_line_answers(const fs::path& program, const fs::path& data_folder) {
    int status = -1;
    std::string version = run_program({program.string(), "--version"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version.rfind("gorven " GORVEN_VERSION "\n", 0), 0u) << version;
    for (const char* library : {"terminal: ncurses ", "compression: zlib ", "TLS: OpenSSL ", "regular expressions: PCRE2 "})
        EXPECT_NE(version.find(library), std::string::npos) << version;

    std::string help = run_program({program.string(), "--help"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find(fs::weakly_canonical(data_folder).string() + "/"), std::string::npos) << help;

    std::string err = shell(quote_for_shell(program.string()) + " -z >/dev/null", &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err.rfind("gorven: unknown option '-z'\nUsage: gorven", 0), 0u) << err;
    std::string out = run_program({program.string(), "-z"}, &status);
    EXPECT_EQ(out, "");
}

// Started from an empty folder, the program finds the installed tab.txt (the banner starts
// at the top, and Tab completes) and help.txt (#help shows the general help).
void expect_runs_from_any_folder(const fs::path& program) {
    tmux_session t;
    t.program = program.string();
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.wait_for_row(0, "╒")) << t.row(2);
    t.send_text("#help");
    t.send_key("Enter");
    EXPECT_TRUE(t.wait_for("GORVEN help. Type #help and a word to read one topic"));
    EXPECT_FALSE(t.wait_for("no help available", 50));
    t.send_text("go nor");
    t.send_key("Tab");
    EXPECT_TRUE(t.wait_for_row(24, "go north"));
    EXPECT_EQ(t.row(24), "go north");
    t.send_key("Enter");
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(install, prefix_and_destdir_installs_work_from_any_folder) {
    temp_folder tmp;
    ASSERT_FALSE(tmp.path.empty());
    int status = -1;
    fs::path prefix = tmp.path / "prefix";
    std::string log = shell(quote_for_shell(GORVEN_CMAKE) + " --install " + quote_for_shell(GORVEN_BUILD_DIR) + " --prefix " +
                                quote_for_shell(prefix.string()),
                            &status);
    ASSERT_EQ(status, 0) << log;
    expect_installed_tree(prefix);
    expect_command_line_answers(prefix / "bin/gorven", prefix / "share/gorven");
    expect_runs_from_any_folder(prefix / "bin/gorven");

    fs::path dest = tmp.path / "dest";
    log = shell("DESTDIR=" + quote_for_shell(dest.string()) + " " + quote_for_shell(GORVEN_CMAKE) + " --install " +
                    quote_for_shell(GORVEN_BUILD_DIR),
                &status);
    ASSERT_EQ(status, 0) << log;
    fs::path root = dest / fs::path(GORVEN_INSTALL_PREFIX).relative_path();
    expect_installed_tree(root);
    expect_command_line_answers(root / "bin/gorven", root / "share/gorven");
    expect_runs_from_any_folder(root / "bin/gorven");
}

TEST(install, debian_package_lists_its_files_and_libraries_and_runs_unpacked) {
    temp_folder tmp;
    ASSERT_FALSE(tmp.path.empty());
    int status = -1;
    std::string log = shell(quote_for_shell(GORVEN_CPACK) + " -G DEB --config " +
                                quote_for_shell(std::string(GORVEN_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                                quote_for_shell(tmp.path.string()),
                            &status);
    ASSERT_EQ(status, 0) << log;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(tmp.path))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_EQ(deb.filename().string().rfind("gorven_" GORVEN_VERSION "_", 0), 0u) << deb << "\n" << log;

    std::string listing = shell("dpkg-deb -c " + quote_for_shell(deb.string()), &status);
    ASSERT_EQ(status, 0) << listing;
    for (const char* file : {"./usr/bin/gorven", "./usr/share/gorven/help.txt", "./usr/share/gorven/tab.txt",
                             "./usr/share/man/man1/gorven.1", "./usr/share/doc/gorven/README.md"})
        EXPECT_NE(listing.find(std::string(" ") + file + "\n"), std::string::npos) << file << "\n" << listing;

    fs::path root = tmp.path / "root";
    log = shell("dpkg-deb -x " + quote_for_shell(deb.string()) + " " + quote_for_shell(root.string()), &status);
    ASSERT_EQ(status, 0) << log;

    // Every shared library the program needs comes from a package the package depends on.
    std::string depends = shell("dpkg-deb -f " + quote_for_shell(deb.string()) + " Depends", &status);
    EXPECT_EQ(status, 0);
    std::string owners = shell("for lib in $(objdump -p " + quote_for_shell((root / "usr/bin/gorven").string()) +
                                   " | awk '/NEEDED/ {print $2}'); do dpkg -S \"*/$lib\" | head -1 | cut -d: -f1; done",
                               &status);
    std::istringstream owner_lines(owners);
    int owner_count = 0;
    for (std::string owner; std::getline(owner_lines, owner); ++owner_count)
        EXPECT_TRUE(depends_on(depends, owner)) << owner << " in " << depends;
    EXPECT_GE(owner_count, 3) << owners;  // at least the C, C++ and terminal libraries
    EXPECT_EQ(shell("dpkg-deb -f " + quote_for_shell(deb.string()) + " Package", &status), "gorven\n");

    expect_command_line_answers(root / "usr/bin/gorven", root / "usr/share/gorven");
    expect_runs_from_any_folder(root / "usr/bin/gorven");
}

TEST(install, manual_page_renders_without_warnings) {
    std::string page = std::string(GORVEN_SOURCE_DIR) + "/man/gorven.1";
    int status = -1;
    std::string lint = shell("mandoc -Tlint -Wall " + quote_for_shell(page), &status);
    EXPECT_EQ(status, 0) << lint;
    EXPECT_EQ(lint, "");
    std::string warnings = shell("MANWIDTH=80 man --warnings -l " + quote_for_shell(page) + " >/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(warnings, "");
}

}  // namespace
