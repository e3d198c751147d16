// The telnet layer: the input is a server stream, fed once whole and once cut into reads
// at the lengths its first bytes pick, then cut into lines. Both feeds must give the same
// data, prompt marks, game-data events and replies, however the stream is cut (compressed parts included).
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "net/connection.h"
#include "session/session.h"
#include "net/telnet.h"

int LLVMFuzzerInitialize(int*, char***) { return 0; }

static telnet_client_facts fuzz_facts(const void*) { return telnet_client_facts{}; }

// Feeds the bytes, then again with none for as long as the state holds input back.
static void feed_all(telnet_state& state, const char* bytes, std::size_t count, telnet_output& out) {
    telnet_feed(state, bytes, count, fuzz_facts, nullptr, out);
    while (telnet_input_held(state) && !out.compression_failed) telnet_feed(state, nullptr, 0, fuzz_facts, nullptr, out);
}

static bool count_line(const char* line, std::size_t len, bool, std::size_t shown, void* context) {
    ++*static_cast<std::size_t*>(context);
    if (len >= raw_line_cap || shown > len || std::memchr(line, '\0', len) != nullptr) std::abort();
    return true;
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t cut_seed = data[0] | (data[1] << 8);
    const char* stream = reinterpret_cast<const char*>(data + 2);
    std::size_t length = size - 2;

    telnet_state whole_state;
    telnet_output whole;
    feed_all(whole_state, stream, length, whole);

    telnet_state split_state;
    telnet_output split;
    session_record* session = session_create("fuzz", "127.0.0.1 4000", -1);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < length && !split.compression_failed;) {
        std::size_t piece = 1 + (cut_seed + at * 7) % 64;
        if (piece > length - at) piece = length - at;
        telnet_output out;
        feed_all(split_state, stream + at, piece, out);
        for (std::size_t mark : out.prompt_marks) split.prompt_marks.push_back(split.data.size() + mark);
        for (telnet_event e : out.events) {
            e.at += split.data.size();
            split.events.push_back(std::move(e));
        }
        split.data += out.data;
        split.replies += out.replies;
        split.compression_failed = out.compression_failed;
        assemble_lines(session, out, count_line, &lines);
        at += piece;
        // Now and then the held line's wait runs out: it is shown, stays open, and may be answered.
        char held[raw_line_cap];
        std::size_t shown = 0;
        if ((cut_seed + at) % 3 == 0 && show_held_line(session, held, &shown) && shown >= std::string(held).size())
            std::abort();
        if ((cut_seed + at) % 11 == 0) end_shown_line(session);
    }
    char held[raw_line_cap];
    std::size_t shown = 0;
    if (show_held_line(session, held, &shown) && held_line_wait_ms(session) != -1) std::abort();
    if (!session_destroy(session)) std::abort();

    if (whole.compression_failed != split.compression_failed) std::abort();
    if (!whole.compression_failed &&
        (whole.data != split.data || whole.replies != split.replies || whole.prompt_marks != split.prompt_marks ||
         whole.events != split.events))
        std::abort();
    if (whole.data.find('\0') != std::string::npos) std::abort();
    return 0;
}
