// The command line as options_parse reads it: the input split at NUL bytes into arguments.
#include <vector>

#include "app/options.h"
#include "fuzz/harness.h"

int LLVMFuzzerInitialize(int*, char***) { return 0; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = fuzz_text(data, size, size);
    std::vector<std::string> args{"gorven"};
    std::string current;
    for (char c : text) {
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) args.push_back(current);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    startup_options options = options_parse(static_cast<int>(args.size()), argv.data());
    // A bad command line always says what was wrong.
    if (options.request == options_request::bad && options.error.empty()) __builtin_trap();
    return 0;
}
