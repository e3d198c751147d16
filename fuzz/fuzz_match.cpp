// The two pattern languages: the * wildcard of the definition lists and the trigger
// patterns with ^ and %0-%9 captures. The input is a line and a pattern separated by the
// first line feed; both are cut to one working line.
#include "command/parser.h"
#include "base/text.h"
#include "fuzz/harness.h"
#include "lists/list.h"
#include "triggers/matcher.h"

int LLVMFuzzerInitialize(int*, char***) { return fuzz_enter_scratch_folder() ? 0 : 1; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool defined = false;
    if (!defined) {
        fuzz_reset_client();
        (void)run_input_line("#variable {who} {Bob}", nullptr);
        (void)run_input_line("#variable {n} {%1}", nullptr);
        defined = true;
    }
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t cut = input.find('\n');
    std::string line = input.substr(0, cut);
    std::string pattern = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    if (line.size() > line_max_chars) line.resize(line_max_chars);
    if (pattern.size() > line_max_chars) pattern.resize(line_max_chars);
    (void)wildcard_match(line.c_str(), pattern.c_str());
    (void)match_pattern(line.c_str(), pattern.c_str(), nullptr);
    (void)match_and_capture(line.c_str(), pattern.c_str(), nullptr);
    return 0;
}
