// Typed lines through the input parser with aliases, actions and variables defined: each
// line of the input runs as one typed line. The command guard keeps programs, the network,
// key waits, the end of the process and files other than the scratch files out of reach.
#include "fuzz/definitions.h"
#include "fuzz/harness.h"

int LLVMFuzzerInitialize(int*, char***) { return fuzz_enter_scratch_folder() ? 0 : 1; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_reset_client();
    fuzz_define_triggers();
    fuzz_run_lines(fuzz_text(data, size, 8192));
    fuzz_reset_client();
    return 0;
}
