// The command guard. Fuzzed text can build any command word through aliases, variables,
// captures and escapes, so filtering the input cannot keep dangerous commands out. Instead
// the link step wraps dispatch_command (and run_input_line for callers outside the parser):
// every command the client is about to run is looked up in the command table exactly as the
// dispatcher does and refused when it would run a program, end the process, wait for a key,
// open a connection, close a session (with none it ends the client), or touch a file other
// than the two scratch files. A budget of commands per input keeps legitimately huge but
// finite work (nested repeats, a file that reads itself) bounded, while a true endless loop
// still spins and shows up as a time-out.
#include "fuzz/harness.h"

#include <cctype>
#include <cstring>

#include "command/dispatch.h"
#include "base/text.h"

struct session_record;

// How many commands and parsed lines one input may run before further ones are skipped.
constexpr long fuzz_budget = 4000;
// Larger repeat counts are refused: a billion empty passes is a slow input, not a fault.
constexpr long fuzz_repeat_max = 1000;

static long commands_left = fuzz_budget;
static long lines_left = fuzz_budget;

const char* const fuzz_scratch_files[2] = {"a", "b"};

extern "C" session_record* __real__Z16dispatch_commandPKcS0_P14session_record(
    const char* typed, const char* args, session_record* session);
extern "C" session_record* __wrap__Z16dispatch_commandPKcS0_P14session_record(
    const char* typed, const char* args, session_record* session);
extern "C" session_record* __real__Z14run_input_linePKcP14session_record(
    const char* line, session_record* current);
extern "C" session_record* __wrap__Z14run_input_linePKcP14session_record(
    const char* line, session_record* current);
void fuzz_refill_budget();

void fuzz_refill_budget() {
    commands_left = fuzz_budget;
    lines_left = fuzz_budget;
}

// The keyword the dispatcher would reach for this typed word, or null.
static const char* keyword_for(const char* typed) {
    std::size_t n = std::strlen(typed);
    for (const command_entry& entry : command_table)
        if (std::strncmp(typed, entry.keyword, n) == 0 && n <= std::strlen(entry.keyword))
            return entry.keyword;
    return nullptr;
}

// True when the argument names one of the scratch files: optional blanks and one pair of
// braces around exactly "a" or "b".
static bool names_scratch_file(const char* args) {
    while (std::isspace(static_cast<unsigned char>(*args))) ++args;
    std::string name(args);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    if (name.size() >= 2 && name.front() == '{' && name.back() == '}')
        name = name.substr(1, name.size() - 2);
    for (const char* allowed : fuzz_scratch_files)
        if (name == allowed) return true;
    return false;
}

static bool command_allowed(const char* typed, const char* args) {
    if (std::isdigit(static_cast<unsigned char>(typed[0]))) {
        long n = 0;
        for (const char* p = typed; std::isdigit(static_cast<unsigned char>(*p)) && n <= fuzz_repeat_max; ++p)
            n = n * 10 + (*p - '0');
        return n <= fuzz_repeat_max;
    }
    const char* keyword = keyword_for(typed);
    if (keyword == nullptr) return true;  // the unknown-command message
    // zap with no session ends the client as #end does.
    static const char* const refused[] = {"boss", "end", "help", "session", "system", "zap"};
    for (const char* r : refused)
        if (std::strcmp(keyword, r) == 0) return false;
    static const char* const file_commands[] = {"read", "write", "writesession", "log"};
    for (const char* f : file_commands)
        if (std::strcmp(keyword, f) == 0) return names_scratch_file(args);
    return true;
}

session_record* __wrap__Z16dispatch_commandPKcS0_P14session_record(
    const char* typed, const char* args, session_record* session) {
    if (commands_left <= 0 || !command_allowed(typed, args)) return session;
    --commands_left;
    return __real__Z16dispatch_commandPKcS0_P14session_record(typed, args, session);
}

session_record* __wrap__Z14run_input_linePKcP14session_record(const char* line,
                                                               session_record* current) {
    if (lines_left <= 0) return current;
    --lines_left;
    return __real__Z14run_input_linePKcP14session_record(line, current);
}
