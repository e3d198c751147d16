// Integer expressions as #if and #math give them to the evaluator (one line of text).
#include <cstdlib>

#include "command/expression.h"
#include "base/text.h"
#include "fuzz/harness.h"

int LLVMFuzzerInitialize(int*, char***) { return fuzz_enter_scratch_folder() ? 0 : 1; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_reset_client();
    std::string text = fuzz_text(data, size, line_max_chars);
    // A failed evaluation gives 0 with its message; a valid one gives no message.
    expression_result result = evaluate_expression(text.c_str());
    if (!result.error.empty() && result.value != 0) std::abort();
    return 0;
}
