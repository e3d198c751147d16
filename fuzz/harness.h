#pragma once
// Shared pieces of the fuzz targets: the libFuzzer entry points, a clean client per input,
// and the guard that keeps commands with outside effects away from fuzzed text.
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Moves into a private empty folder (once), so the only files a fuzzed command may name
// are the two scratch files there; returns false when the folder cannot be made.
bool fuzz_enter_scratch_folder();
// The scratch file names #read, #write, #writesession and #log may use.
extern const char* const fuzz_scratch_files[2];
// Resets every subsystem, removes the scratch files and refills the command budget.
void fuzz_reset_client();
// The fuzz input as a NUL-terminated text of at most max_chars bytes (NULs inside kept).
std::string fuzz_text(const std::uint8_t* data, std::size_t size, std::size_t max_chars);
// Runs every line of text (split at line feeds) as typed input for the active session.
void fuzz_run_lines(const std::string& text);
