// Integer expressions as #if and #math give them to the evaluator (one line of text).
#include "command/expression.h"
#include "base/text.h"
#include "fuzz/harness.h"

int LLVMFuzzerInitialize(int*, char***) { return fuzz_enter_scratch_folder() ? 0 : 1; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_reset_client();
    std::string text = fuzz_text(data, size, line_max_chars);
    (void)evaluate_expression(text.c_str());
    return 0;
}
