// The decoder of server text: the first byte picks the charset and the ANSI switch, the next
// two seed the cuts, the rest is a stream of lines (cut at every line feed). Each line is
// decoded once whole and once cut into reads at seeded points, each by a state of its own:
// every result must be UTF-8 with its style runs in order and inside the text, and both
// feeds must show the same characters in the same styles. (In auto-detection the charset is
// chosen read by read, so there only the bounds are checked.)
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "fuzz/harness.h"
#include "net/decode.h"

int LLVMFuzzerInitialize(int*, char***) { return 0; }

using shown = std::vector<std::pair<std::string, text_style>>;

// The characters of a decoded piece with their styles, after checking its bounds.
static void append_checked(const decoded_line& out, const decoder_state& state, shown& all) {
    const std::string& text = out.text.text;
    if (!utf8_valid(text.data(), text.size())) std::abort();
    std::uint32_t last = 0;
    for (const style_run& r : out.text.runs) {
        if (r.start < last || r.start > text.size()) std::abort();
        last = r.start;
    }
    if (state.sequence.size() > string_sequence_max_bytes + 1 || state.pending_text.size() > 3) std::abort();
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        int n = utf8_decode(text.data() + i, text.size() - i, &cp);
        all.emplace_back(text.substr(i, static_cast<std::size_t>(n)), style_at(out.text.runs, i));
        i += static_cast<std::size_t>(n);
    }
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const auto charset = static_cast<charset_kind>(data[0] % 4);
    const bool ansi = (data[0] & 4) == 0;
    std::size_t cut_seed = data[1] | (data[2] << 8);
    std::string stream(reinterpret_cast<const char*>(data + 3), size - 3);
    decoder_state whole_state, split_state;
    decoded_line out;
    std::size_t start = 0;
    while (start <= stream.size()) {
        std::size_t end = stream.find('\n', start);
        if (end == std::string::npos) end = stream.size();
        shown whole, split;
        decode_line(whole_state, charset, ansi, stream.data() + start, end - start, true, out);
        append_checked(out, whole_state, whole);
        for (std::size_t at = start; at < end || at == start;) {
            std::size_t piece = 1 + (cut_seed + at * 13) % 48;
            if (piece > end - at) piece = end - at;
            decode_line(split_state, charset, ansi, stream.data() + at, piece, at + piece == end, out);
            append_checked(out, split_state, split);
            at += piece;
            if (piece == 0) break;
        }
        if (charset != charset_kind::auto_detect && whole != split) std::abort();
        start = end + 1;
    }
    return 0;
}
