// The one-pass prefilter against a plain walk of the list with the exact matcher. The input's
// first line holds patterns separated by tabs (a /.../ one is a regular expression), every
// further line is a server line. The lines
// are checked twice: against the fuzzed patterns alone (a few are tried one by one, behind a
// quick check of their first byte), then with filler patterns that make the list long enough
// that lines go through the keyword automaton. Any difference in the entry found or its
// captures stops the run.
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/parser.h"
#include "base/text.h"
#include "expand/slots.h"
#include "fuzz/harness.h"
#include "lists/list.h"
#include "triggers/matcher.h"
#include "triggers/prefilter.h"

int LLVMFuzzerInitialize(int*, char***) { return fuzz_enter_scratch_folder() ? 0 : 1; }

// The slots as one text, to compare two matches' captures.
static std::string slots_text() {
    std::string all;
    for (const auto& slot : arg_slots) all += std::string(slot) + '\n';
    return all;
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_reset_client();
    (void)run_input_line("#variable {who} {Bob}", nullptr);
    std::string input(reinterpret_cast<const char*>(data), size);
    for (char& c : input)
        if (c == '\0') c = ' ';
    std::size_t cut = input.find('\n');
    std::string patterns = input.substr(0, cut);
    std::string lines = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    list_owner list = list_new();
    for (std::size_t at = 0; at <= patterns.size();) {
        std::size_t end = patterns.find('\t', at);
        if (end == std::string::npos) end = patterns.size();
        std::string key = patterns.substr(at, std::min(end - at, line_max_chars));
        if (!key.empty()) list_insert(list.get(), key.c_str(), "");
        at = end + 1;
    }
    // Each line against a plain walk of the list: first the fuzzed patterns alone (a few are
    // tried one by one), then with the fillers (the scan).
    auto check_lines = [&]() {
        for (std::size_t at = 0; at < lines.size();) {
            std::size_t end = lines.find('\n', at);
            if (end == std::string::npos) end = lines.size();
            std::string line = lines.substr(at, std::min(end - at, line_max_chars));
            at = end + 1;

            const list_entry* expected = nullptr;
            for (const list_entry* e = list->next.get(); e && !expected; e = e->next.get())
                if (match_and_capture(line.c_str(), e->key.c_str(), nullptr)) expected = e;
            for (auto& slot : arg_slots) copy_text(slot, text_cap, "?");
            if (expected) (void)match_and_capture(line.c_str(), expected->key.c_str(), nullptr);
            std::string expected_slots = slots_text();
            for (auto& slot : arg_slots) copy_text(slot, text_cap, "?");
            const list_entry* found = prefilter_first_match(list.get(), line.c_str(), nullptr);
            if (found != expected || (found && slots_text() != expected_slots)) std::abort();
        }
    };
    check_lines();
    for (int k = 0; k < 20; ++k) {
        std::string filler = "filler" + std::to_string(k) + " %1 here";
        list_insert(list.get(), filler.c_str(), "");
        // And expressions, keyed by the literal text the prefilter reads out of them.
        std::string expression = "/^x?filler" + std::to_string(k) + " (\\w+) there/";
        list_insert(list.get(), expression.c_str(), "");
    }
    check_lines();
    return 0;
}
