// Command files: the input is written to a scratch file and read with #read's reader. The
// file may #read itself or the other scratch file (nesting), and #write them.
#include <cstdio>

#include "command/command_file.h"
#include "fuzz/definitions.h"
#include "fuzz/harness.h"
#include "session/session.h"

int LLVMFuzzerInitialize(int*, char***) { return fuzz_enter_scratch_folder() ? 0 : 1; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_reset_client();
    fuzz_define_triggers();
    std::FILE* f = std::fopen(fuzz_scratch_files[0], "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    active_session = read_command_file(fuzz_scratch_files[0], active_session);
    fuzz_reset_client();
    return 0;
}
