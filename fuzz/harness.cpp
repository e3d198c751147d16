// Helpers every fuzz target shares: the scratch folder, the per-input reset and the
// line runner.
#include "fuzz/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "command/parser.h"
#include "console/headless.h"
#include "app/state.h"
#include "session/session.h"

void fuzz_refill_budget();

static char scratch_folder[] = "/tmp/gorven-fuzz-XXXXXX";

// At exit the scratch files and their folder go, so test runs leave nothing in /tmp.
static void remove_scratch_folder() {
    for (const char* name : fuzz_scratch_files) std::remove(name);
    if (chdir("/") == 0) rmdir(scratch_folder);
}

bool fuzz_enter_scratch_folder() {
    static bool entered = false;
    if (entered) return true;
    if (mkdtemp(scratch_folder) == nullptr || chdir(scratch_folder) != 0) return false;
    std::atexit(remove_scratch_folder);
    entered = true;
    return true;
}

void fuzz_reset_client() {
    reset_process_state();
    reset_headless();
    for (const char* name : fuzz_scratch_files) std::remove(name);
    fuzz_refill_budget();
}

std::string fuzz_text(const std::uint8_t* data, std::size_t size, std::size_t max_chars) {
    if (size > max_chars) size = max_chars;
    return std::string(reinterpret_cast<const char*>(data), size);
}

void fuzz_run_lines(const std::string& text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.size() > line_max_chars) line.resize(line_max_chars);
        active_session = run_input_line(line.c_str(), active_session);
        start = end + 1;
    }
}
