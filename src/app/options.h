#pragma once
// The command line: -v, -e/--execute, --reader, --batch, --ansi, --replay, --replay-speed,
// --help, --version and the optional command file, and the texts --help and --version write. Nothing here touches the screen.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// What the command line asks for.
enum class options_request { run, help, version, bad };

struct startup_options {
    options_request request = options_request::run;
    bool verbose = false;                    // -v: command files show their commands' messages
    std::optional<std::string> file;         // the command file read instead of the start-up file
    std::vector<std::string> execute_lines;  // -e lines, run in order after that file
    bool reader = false;                     // --reader: line mode for a screen reader
    bool batch = false;                      // --batch: no terminal, lines in and out
    bool ansi = false;                       // --ansi: line mode writes SGR colours
    std::optional<std::string> replay_file;  // --replay: a log replayed as a server
    int replay_speed = 0;                    // --replay-speed: lines a second (0: at once)
    std::string error;                       // what was wrong, when request is bad
};

// The exit status of a command line the client cannot run (an unknown option and the like).
constexpr int usage_exit_status = 2;
// The fastest --replay-speed taken.
constexpr int replay_speed_max = 1000000;

// Reads the arguments: options anywhere up to "--", an argument beginning with "-v" counts
// as -v, the first other argument is the file and later ones are ignored; an argument
// beginning with "-" is never taken for a file name (unless it comes after "--").
startup_options options_parse(int argc, char** argv);
// The usage: synopsis, the options and the files the client would read now.
void options_write_usage(std::FILE* out);
// The name and version, then one line per library the program runs on, with its version.
void options_write_version(std::FILE* out);
// For --help, --version and a bad command line: writes what they ask for (a bad one: the
// error and the usage to standard error) and returns the exit status; -1 when the client runs.
int options_answer_early(const startup_options& options);
