// The command line and the texts of --help and --version. The option rules follow the
// platform's: long options, "--" ends them, "-e LINE" or "-eLINE"; the one old rule kept is
// that any argument beginning with "-v" means -v.
#include "app/options.h"

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>
#include <zlib.h>

// pcre2.h needs the width set before it is included; 8 makes plain names such as pcre2_config
// stand for the 8-bit library's functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "console/terminal.h"
#include "base/paths.h"

// The value of -e/--execute: attached ("-eLINE", "--execute=LINE") or the next argument.
static bool take_execute_value(int argc, char** argv, int& i, const char* attached, startup_options& options) {
    // An attached value leaves i alone. It may be empty: "--execute=" adds an empty line rather
    // than failing.
    if (attached != nullptr) {
        options.execute_lines.emplace_back(attached);
        return true;
    }
    // i still stands on the option here, so the message quotes it as it was typed, "-e" or
    // "--execute".
    if (i + 1 >= argc) {
        options.request = options_request::bad;
        options.error = std::string("option '") + argv[i] + "' needs a command line";
        return false;
    }
    // i is the caller's loop index: moving it here keeps the loop from reading the value as an
    // argument of its own. The value is taken whatever it looks like, so "-e --batch" runs the
    // line "--batch" and does not turn batch mode on.
    options.execute_lines.emplace_back(argv[++i]);
    return true;
}

// The value of an option that takes one: attached after "=" or the next argument; null
// (the request made bad) when there is none.
static const char* take_value(int argc, char** argv, int& i, const char* name, startup_options& options) {
    // Relies on is_option having matched the argument first, so the character at name_len is
    // either "=" or the terminating NUL. "--replay=" therefore yields an empty string, not null,
    // and counts as a value given.
    std::size_t name_len = std::strlen(name);
    if (argv[i][name_len] == '=') return argv[i] + name_len + 1;
    if (i + 1 >= argc) {
        options.request = options_request::bad;
        options.error = std::string("option '") + name + "' needs a value";
        return nullptr;
    }
    return argv[++i];
}

// The character after the name must end it or be "=", which keeps a name from matching a longer
// one: for "--replay-speed=5" against "--replay", arg[8] is "-", so the answer is false and the
// order of the two tests in options_parse does not matter.
static bool is_option(const char* arg, const char* name) {
    std::size_t len = std::strlen(name);
    return std::strncmp(arg, name, len) == 0 && (arg[len] == '\0' || arg[len] == '=');
}

// A whole number of lines a second from 1 to replay_speed_max.
static bool parse_speed(const char* text, int* speed) {
    // Turns away the empty string too, whose first character is the NUL; a sign or a leading space
    // fails here as well.
    if (*text < '0' || *text > '9') return false;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Tested after each digit, so value is at most 1000000 before the next multiplication and
        // cannot overflow however long the text is. "1000001" fails on its seventh digit; "007"
        // passes as 7.
        if (value > replay_speed_max) return false;
    }
    if (value < 1) return false;
    *speed = static_cast<int>(value);
    return true;
}

// The options that only make sense together.
static void check_combination(startup_options& options) {
    if (options.request != options_request::run) return;
    const char* error = nullptr;
    // Only the first conflict found is reported: "--reader --batch --ansi" names the first two. A
    // replay_speed of 0 can stand for "not given" because parse_speed refuses 0.
    if (options.reader && options.batch) error = "options '--reader' and '--batch' do not go together";
    else if (options.ansi && !options.reader && !options.batch) error = "option '--ansi' goes with '--batch' or '--reader'";
    else if (options.replay_speed > 0 && !options.replay_file) error = "option '--replay-speed' goes with '--replay'";
    if (error == nullptr) return;
    options.request = options_request::bad;
    options.error = error;
}

// One pass from left to right, in which the first help, version or error ends the parsing: "--help
// --bogus" shows the help, "--bogus --help" reports the unknown option. A repeated --replay or
// --replay-speed replaces the earlier value, while -e lines add up.
startup_options options_parse(int argc, char** argv) {
    startup_options options;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An empty argument counts as a file name, since its first character is the NUL. A lone
        // "-" does not: it falls through to the unknown options. After "--", even a second "--" is
        // a file name.
        if (options_ended || arg[0] != '-') {
            if (!options.file) options.file = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            options.request = options_request::help;
            return options;
        } else if (std::strcmp(arg, "--version") == 0) {
            options.request = options_request::version;
            return options;
        } else if (std::strcmp(arg, "--execute") == 0) {
            if (!take_execute_value(argc, argv, i, nullptr, options)) return options;
        } else if (std::strncmp(arg, "--execute=", 10) == 0) {
            // The result can be ignored: with an attached value the call always succeeds. 10 is
            // the length of "--execute=".
            take_execute_value(argc, argv, i, arg + 10, options);
        } else if (std::strcmp(arg, "--reader") == 0) {
            options.reader = true;
        } else if (std::strcmp(arg, "--batch") == 0) {
            options.batch = true;
        } else if (std::strcmp(arg, "--ansi") == 0) {
            options.ansi = true;
        } else if (is_option(arg, "--replay")) {
            const char* value = take_value(argc, argv, i, "--replay", options);
            if (value == nullptr) return options;
            options.replay_file = value;
        } else if (is_option(arg, "--replay-speed")) {
            const char* value = take_value(argc, argv, i, "--replay-speed", options);
            if (value == nullptr) return options;
            if (!parse_speed(value, &options.replay_speed)) {
                options.request = options_request::bad;
                options.error = std::string("option '--replay-speed' needs a number of lines from 1 to ") +
                                std::to_string(replay_speed_max) + ", not '" + value + "'";
                return options;
            }
        } else if (std::strncmp(arg, "-e", 2) == 0) {
            // Long options cannot land here, as their second character is "-". A bare "-e" passes
            // null, which sends take_execute_value to the next argument.
            if (!take_execute_value(argc, argv, i, arg[2] != '\0' ? arg + 2 : nullptr, options)) return options;
        } else if (std::strncmp(arg, "-v", 2) == 0) {
            options.verbose = true;
        } else {
            options.request = options_request::bad;
            options.error = std::string("unknown option '") + arg + "'";
            return options;
        }
    }
    // Left until all arguments are read, because options may come in any order: "--ansi --batch"
    // is as good as "--batch --ansi".
    check_combination(options);
    return options;
}

void options_write_usage(std::FILE* out) {
    std::fputs(
        "Usage: gorven [-v] [-e LINE]... [FILE]\n"
        "A console client for MUDs: many game sessions at once, with aliases, actions,\n"
        "substitutes, gags, highlights, variables, speedwalk, history and logs.\n"
        "\n"
        "Options:\n"
        "  -v                   show the messages of the commands a command file runs\n"
        "  -e, --execute LINE   run LINE as if typed, after the start-up file; may be\n"
        "                       given more than once, the lines run in order\n"
        "      --reader         line mode for a screen reader: each line written once,\n"
        "                       no status rows, the input line kept below (#reader)\n"
        "      --batch          no terminal: typed lines from standard input, shown\n"
        "                       lines to standard output; ends when the input has\n"
        "                       and no session is left\n"
        "      --ansi           with --batch or --reader: write the colours as SGR codes\n"
        "      --replay FILE    a session 'replay' whose game sends FILE (a #log file);\n"
        "                       what its actions send is shown after \"> \"\n"
        "      --replay-speed N replay N lines a second (default: all at once)\n"
        "      --help           show this help and exit\n"
        "      --version        show the version and the libraries in use, and exit\n"
        "  --                   end of the options: what follows is a file name\n"
        "  FILE                 read this command file instead of the start-up file\n"
        "\n"
        "Files read:\n"
        "  the start-up file, the first of these that exists:\n",
        out);
    std::vector<std::string> startup = paths_startup_candidates(std::getenv("HOME"));
    if (startup.empty()) std::fputs("    (none: HOME is too long)\n", out);
    for (const auto& path : startup) std::fprintf(out, "    %s\n", path.c_str());
    std::fputs("  help.txt and tab.txt, each from the first of these folders holding it:\n", out);
    // An empty folder name means the current directory, so it is printed as "./" instead of a
    // blank row.
    for (const auto& folder : paths_data_folders()) std::fprintf(out, "    %s\n", folder.empty() ? "./" : folder.c_str());
    std::fputs("\nType #help in the client for its commands; #end quits.\n", out);
}

void options_write_version(std::FILE* out) {
    std::fputs("gorven " GORVEN_VERSION "\n", out);
    // Each as the library itself reports it, which may differ from the headers built with.
    std::fprintf(out, "  terminal: %s\n", terminal_library_version());
    std::fprintf(out, "  compression: zlib %s\n", zlibVersion());
    std::fprintf(out, "  TLS: %s\n", OpenSSL_version(OPENSSL_VERSION));
    // pcre2_config is not told the buffer's size, so the array must have room to spare for the
    // version text. Starting it empty leaves a printable string if the call fails.
    char pcre2[64] = "";
    pcre2_config(PCRE2_CONFIG_VERSION, pcre2);
    std::fprintf(out, "  regular expressions: PCRE2 %s\n", pcre2);
}

// -1 cannot be mistaken for an exit status used here, which is 0 or usage_exit_status. Help that
// was asked for goes to standard output, so it can be piped; after an error it goes to standard
// error.
int options_answer_early(const startup_options& options) {
    switch (options.request) {
    case options_request::run:
        return -1;
    case options_request::help:
        options_write_usage(stdout);
        return 0;
    case options_request::version:
        options_write_version(stdout);
        return 0;
    case options_request::bad:
        std::fprintf(stderr, "gorven: %s\n", options.error.c_str());
        options_write_usage(stderr);
        return usage_exit_status;
    }
    return -1;
}
