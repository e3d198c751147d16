// Game data: the input is a server stream (offers of GMCP, MSDP and MSSP and their messages
// among text), fed through the telnet layer once whole and once cut into reads at the lengths
// its first bytes pick, and each feed's messages are stored in a tree of their own. Both
// must give the same events at the same places and the same stored values, and reading a
// path of the tree must never fail, however the stream is cut. Each GMCP body is also
// merged into an empty object and must read as it does stored afresh.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "gamedata/gamedata.h"
#include "session/session.h"
#include "net/telnet.h"

int LLVMFuzzerInitialize(int*, char***) { return 0; }

static telnet_client_facts fuzz_facts(const void*) { return telnet_client_facts{}; }

static void feed_all(telnet_state& state, const char* bytes, std::size_t count, telnet_output& out) {
    telnet_feed(state, bytes, count, fuzz_facts, nullptr, out);
    while (telnet_input_held(state) && !out.compression_failed) telnet_feed(state, nullptr, 0, fuzz_facts, nullptr, out);
}

static void store(game_data& data, const telnet_event& event) {
    if (event.kind == telnet_event_kind::skipped) gamedata_count_skipped(data);
    if (event.kind != telnet_event_kind::message) return;
    if (event.option == telopt_gmcp) gamedata_store_gmcp(data, event.payload);
    std::vector<gmcp_entry> changed;
    if (event.option == telopt_msdp) gamedata_store_msdp(data, event.payload, &changed);
    if (event.option == telopt_mssp) gamedata_store_mssp(data, event.payload);
}

static std::string listing(const game_data& data) {
    std::string text = std::to_string(gamedata_skipped(data));
    for (const auto& list : {gamedata_gmcp_entries(data), gamedata_msdp_entries(data), gamedata_mssp_entries(data)})
        for (const gmcp_entry& e : list) text += "\n" + e.name + " " + e.body;
    return text;
}

// A GMCP body merged into an empty object of its message must read as the same body stored
// afresh: updates to an object take a quick reading of flat bodies, a new message the full
// parser.
static void check_merge_reads_as_fresh(session_record* merged, session_record* fresh, const std::string& payload) {
    std::string name = payload.substr(0, payload.find_first_of(" \t\r\n"));
    merged->game.reset();
    fresh->game.reset();
    gamedata_store_gmcp(gamedata_of(merged), name + " {}");
    gamedata_store_gmcp(gamedata_of(merged), payload);
    gamedata_store_gmcp(gamedata_of(fresh), payload);
    if (listing(gamedata_of(merged)) != listing(gamedata_of(fresh))) std::abort();
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t cut_seed = data[0] | (data[1] << 8);
    const char* stream = reinterpret_cast<const char*>(data + 2);
    std::size_t length = size - 2;

    session_record* whole_session = session_create("whole", "127.0.0.1 4000", -1);
    session_record* split_session = session_create("split", "127.0.0.1 4000", -1);
    telnet_state whole_state;
    telnet_output whole;
    feed_all(whole_state, stream, length, whole);
    for (const telnet_event& e : whole.events) store(gamedata_of(whole_session), e);

    telnet_state split_state;
    telnet_output split;
    for (std::size_t at = 0; at < length && !split.compression_failed;) {
        std::size_t piece = 1 + (cut_seed + at * 7) % 64;
        if (piece > length - at) piece = length - at;
        telnet_output out;
        feed_all(split_state, stream + at, piece, out);
        for (telnet_event& e : out.events) {
            store(gamedata_of(split_session), e);
            e.at += split.data.size();
            split.events.push_back(std::move(e));
        }
        split.data += out.data;
        split.compression_failed = out.compression_failed;
        at += piece;
    }
    if (!whole.compression_failed) {
        if (whole.events != split.events) std::abort();
        if (listing(gamedata_of(whole_session)) != listing(gamedata_of(split_session))) std::abort();
    }
    session_record* merged = session_create("merged", "127.0.0.1 4000", -1);
    session_record* fresh = session_create("fresh", "127.0.0.1 4000", -1);
    for (const telnet_event& e : whole.events)
        if (e.kind == telnet_event_kind::message && e.option == telopt_gmcp) check_merge_reads_as_fresh(merged, fresh, e.payload);
    if (!session_destroy(merged) || !session_destroy(fresh)) std::abort();
    // Paths built from the stream's own text read the tree without harm.
    std::string text;
    for (const char* root : {"gmcp.", "msdp.", "mssp."}) {
        std::string path = root + std::string(stream, std::min<std::size_t>(length, 24));
        gamedata_lookup(whole_session->game.get(), path, &text);
        for (const gmcp_entry& e : gamedata_gmcp_entries(gamedata_of(whole_session)))
            gamedata_lookup(whole_session->game.get(), std::string("gmcp.") + e.name + ".0", &text);
    }
    if (!session_destroy(whole_session) || !session_destroy(split_session)) std::abort();
    return 0;
}
