// Highlight colour words as a command file or a typed #highlight gives them (one word of text):
// read as a style, and the word's own highlight applied to a line holding the word.
#include <cstring>

#include "base/text.h"
#include "fuzz/harness.h"
#include "lists/list.h"
#include "triggers/definitions.h"
#include "triggers/highlights.h"

int LLVMFuzzerInitialize(int*, char***) { return fuzz_enter_scratch_folder() ? 0 : 1; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_reset_client();
    std::string word = fuzz_text(data, size, line_max_chars);
    (void)highlight_style(word.c_str());
    list_insert(global_highlights.get(), "x", word.c_str());
    char line[text_cap] = "a x b";
    style_runs runs;
    apply_highlights(line, runs, nullptr);
    return 0;
}
