// The decoder of server text: the first byte picks the charset and the ANSI switch, the rest
// is a stream cut into reads at every line feed and wherever a 0x01 byte stands. Every result
// must be UTF-8 with its style runs in order and inside the text.
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "fuzz/harness.h"
#include "net/decode.h"

int LLVMFuzzerInitialize(int*, char***) { return 0; }

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto charset = static_cast<charset_kind>(data[0] % 4);
    const bool ansi = (data[0] & 4) == 0;
    std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    decoder_state state;
    decoded_line out;
    std::size_t start = 0;
    while (start <= stream.size()) {
        std::size_t end = stream.find_first_of("\n\x01", start);
        bool complete = end == std::string::npos || stream[end] == '\n';
        if (end == std::string::npos) end = stream.size();
        decode_line(state, charset, ansi, stream.data() + start, end - start, complete, out);
        const std::string& text = out.text.text;
        if (!utf8_valid(text.data(), text.size())) std::abort();
        std::uint32_t last = 0;
        for (const style_run& r : out.text.runs) {
            if (r.start < last || r.start > text.size()) std::abort();
            last = r.start;
        }
        if (state.pending.size() > string_sequence_max_bytes + 1 || state.pending_text.size() > 3) std::abort();
        start = end + 1;
    }
    return 0;
}
