// Line mode under any bytes: the key sequences reader mode decodes (all bytes used once
// nothing more may come, never more than were given, every key byte one the editor takes),
// and any text shown in line mode, plain text holding no control byte at all and coloured
// text none but the escape of its own SGR codes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/key_sequences.h"
#include "console/line_mode.h"
#include "console/screen.h"
#include "fuzz/harness.h"

int LLVMFuzzerInitialize(int*, char***) { return 0; }

static void check_keys(const char* bytes, std::size_t len) {
    std::string keys;
    std::size_t used = key_sequences_decode(bytes, len, true, keys);
    if (used > len) std::abort();
    std::size_t rest = key_sequences_decode(bytes + used, len - used, false, keys);
    if (used + rest != len) std::abort();
    if (keys.find('\0') != std::string::npos) std::abort();
}

static void check_text(const char* text, std::size_t len, bool colours) {
    std::string out = line_mode_format(text, len, nullptr, 7, colours);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(out[i]);
        if (b >= 0x20 && b != 0x7f) continue;
        if (!colours || b != 0x1b || i + 1 >= out.size() || out[i + 1] != '[') std::abort();
    }
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = fuzz_text(data, size, 4096);
    check_keys(text.data(), text.size());
    check_text(text.data(), text.size(), false);
    check_text(text.data(), text.size(), true);
    // The whole road: the screen's lines in reader mode, each line end a line.
    fuzz_reset_client();
    line_mode.kind = line_mode_kind::reader;
    screen_write(text.c_str());
    line_mode_end_partial();
    std::string out = line_mode_take_output();
    if (out.find('\033') != std::string::npos && out.find("\033[K") == std::string::npos) std::abort();
    return 0;
}
