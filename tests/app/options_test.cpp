// The command line: which request it makes, the file, -v and the -e lines; and what the
// early answers write and return.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds what main would get: the program name first and a null pointer after the last argument,
// which the count leaves out. The pointers are taken only after the insert, since that moves the
// strings. They die with args on return, so the options handed back must hold copies of their
// text.
startup_options parse(std::vector<std::string> args) {
    args.insert(args.begin(), "gorven");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return options_parse(static_cast<int>(args.size()), argv.data());
}

// The brackets keep the borders between entries visible: a and b;c give [a][b;c], and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += "[" + l + "]";
    return s;
}

// Rules the rows pin down: the first plain argument is the file and later ones are ignored; -e
// takes the next argument whatever it looks like, so in "-e -v f.rc" the -v is a line and verbose
// stays false; after "--" even -x is a file name. Parsing stops at --help, so the unknown -x
// behind it is no error. A refused command line still keeps what was read before the fault, as
// f.rc in "f.rc -e".
TEST(options, parse_table) {
    using r = options_request;
    struct {
        std::vector<std::string> args;
        options_request request;
        bool verbose;
        const char* file;   // nullptr: no file named
        const char* lines;  // the -e lines, each in brackets
        const char* error;
    } cases[] = {
        {{}, r::run, false, nullptr, "", ""},
        {{"-v"}, r::run, true, nullptr, "", ""},
        {{"-verbose", "named.rc"}, r::run, true, "named.rc", "", ""},
        {{"named.rc", "ignored.rc"}, r::run, false, "named.rc", "", ""},
        {{"named.rc", "-v"}, r::run, true, "named.rc", "", ""},
        {{"-e", "a", "--execute", "b;c", "-ed", "--execute=e"}, r::run, false, nullptr, "[a][b;c][d][e]", ""},
        {{"-e", "-v", "f.rc"}, r::run, false, "f.rc", "[-v]", ""},
        {{"--", "-x", "-v"}, r::run, false, "-x", "", ""},
        {{"--help", "-x"}, r::help, false, nullptr, "", ""},
        {{"-v", "--version"}, r::version, true, nullptr, "", ""},
        {{"-x"}, r::bad, false, nullptr, "", "unknown option '-x'"},
        {{"-"}, r::bad, false, nullptr, "", "unknown option '-'"},
        {{"--helpme"}, r::bad, false, nullptr, "", "unknown option '--helpme'"},
        {{"f.rc", "-e"}, r::bad, false, "f.rc", "", "option '-e' needs a command line"},
        {{"--execute"}, r::bad, false, nullptr, "", "option '--execute' needs a command line"},
        {{"--reader", "--batch"}, r::bad, false, nullptr, "", "options '--reader' and '--batch' do not go together"},
        {{"--ansi"}, r::bad, false, nullptr, "", "option '--ansi' goes with '--batch' or '--reader'"},
        {{"--replay-speed", "5"}, r::bad, false, nullptr, "", "option '--replay-speed' goes with '--replay'"},
        {{"--replay"}, r::bad, false, nullptr, "", "option '--replay' needs a value"},
        {{"--replay", "x", "--replay-speed"}, r::bad, false, nullptr, "", "option '--replay-speed' needs a value"},
        {{"--replay", "x", "--replay-speed", "0"}, r::bad, false, nullptr, "",
         "option '--replay-speed' needs a number of lines from 1 to 1000000, not '0'"},
        {{"--replay", "x", "--replay-speed=1000001"}, r::bad, false, nullptr, "",
         "option '--replay-speed' needs a number of lines from 1 to 1000000, not '1000001'"},
        {{"--replay", "x", "--replay-speed", "5x"}, r::bad, false, nullptr, "",
         "option '--replay-speed' needs a number of lines from 1 to 1000000, not '5x'"},
        {{"--readers"}, r::bad, false, nullptr, "", "unknown option '--readers'"},
        {{"--replayed=x"}, r::bad, false, nullptr, "", "unknown option '--replayed=x'"},
    };
    for (const auto& c : cases) {
        std::string label = c.args.empty() ? "(none)" : joined(c.args);
        startup_options o = parse(c.args);
        EXPECT_EQ(o.request, c.request) << label;
        EXPECT_EQ(o.verbose, c.verbose) << label;
        EXPECT_EQ(o.file.has_value(), c.file != nullptr) << label;
        // Whether both are there was compared above; this guard keeps a mismatch from
        // dereferencing an empty optional or comparing with a null pointer.
        if (c.file && o.file) {
            EXPECT_EQ(*o.file, c.file) << label;
        }
        EXPECT_EQ(joined(o.execute_lines), c.lines) << label;
        EXPECT_EQ(o.error, c.error) << label;
    }
}

TEST(options, line_modes_and_the_replay) {
    struct {
        std::vector<std::string> args;
        bool reader, batch, ansi;
        const char* replay;  // nullptr: none
        // 0 when no speed was given. It cannot be confused with a typed value, because the
        // accepted range starts at 1.
        int speed;
        const char* file;
    } cases[] = {
        {{"--reader"}, true, false, false, nullptr, 0, nullptr},
        {{"--reader", "--ansi"}, true, false, true, nullptr, 0, nullptr},
        {{"--batch", "--ansi", "t.rc"}, false, true, true, nullptr, 0, "t.rc"},
        {{"--batch", "--replay", "night.log", "t.rc"}, false, true, false, "night.log", 0, "t.rc"},
        {{"--replay=night.log", "--replay-speed=20"}, false, false, false, "night.log", 20, nullptr},
        {{"--replay", "-odd.log", "--replay-speed", "1000000"}, false, false, false, "-odd.log", 1000000, nullptr},
    };
    for (const auto& c : cases) {
        std::string label = joined(c.args);
        startup_options o = parse(c.args);
        // Stops here on a refused command line, as the fields compared below would then say
        // nothing, and shows the parser's reason.
        ASSERT_EQ(o.request, options_request::run) << label << ": " << o.error;
        EXPECT_EQ(o.reader, c.reader) << label;
        EXPECT_EQ(o.batch, c.batch) << label;
        EXPECT_EQ(o.ansi, c.ansi) << label;
        // Both sides fall back to the same word, so a missing name is compared as text and no null
        // pointer reaches the comparison.
        EXPECT_EQ(o.replay_file.value_or("(none)"), c.replay ? c.replay : "(none)") << label;
        EXPECT_EQ(o.replay_speed, c.speed) << label;
        EXPECT_EQ(o.file.value_or("(none)"), c.file ? c.file : "(none)") << label;
    }
}

TEST(options, early_answers_write_to_the_right_stream_with_their_status) {
    struct {
        std::vector<std::string> args;
        // 0 after help or version, 2 after a bad option, and -1 for a request to run, which writes
        // nothing to either stream.
        int status;
        const char* out_start;  // what standard output begins with ("" for nothing)
        const char* err_start;  // what standard error begins with
    } cases[] = {
        {{"--help"}, 0, "Usage: gorven [-v] [-e LINE]... [FILE]\n", ""},
        {{"--version"}, 0, "gorven 1.0.0\n", ""},
        {{"-q"}, 2, "", "gorven: unknown option '-q'\nUsage: gorven [-v] [-e LINE]... [FILE]\n"},
        {{"-v", "f.rc"}, -1, "", ""},
    };
    for (const auto& c : cases) {
        startup_options o = parse(c.args);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int status = options_answer_early(o);
        // Both captures end before the first check, so that a failure message goes to the real
        // output and not into the captured text.
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.args[0];
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix. An empty prefix matches everything, which is why the rows expecting
        // silence are checked again below.
        EXPECT_EQ(out.rfind(c.out_start, 0), 0u) << c.args[0] << ": " << out;
        EXPECT_EQ(err.rfind(c.err_start, 0), 0u) << c.args[0] << ": " << err;
        if (c.out_start[0] == '\0') {
            EXPECT_EQ(out, "") << c.args[0];
        }
        if (c.err_start[0] == '\0') {
            EXPECT_EQ(err, "") << c.args[0];
        }
    }
}

TEST(options, usage_names_the_options_and_the_files_it_would_read) {
    ::testing::internal::CaptureStdout();
    options_write_usage(stdout);
    std::string usage = ::testing::internal::GetCapturedStdout();
    // The blank after -v matters: without it "[-v]" in the first usage line or "--version" would
    // satisfy the search. The last part asks for the current directory on an indented line of its
    // own.
    for (const char* part : {"-e, --execute LINE", "--reader", "--batch", "--ansi", "--replay FILE", "--replay-speed N", "--help", "--version", "-v ", "gorven.rc", "help.txt and tab.txt", "\n    ./\n"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

}  // namespace
