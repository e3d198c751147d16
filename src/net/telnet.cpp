#include "net/telnet.h"

// The telnet state machine of one connection. Data bytes are copied out in runs; commands,
// negotiation and subnegotiations are taken byte by byte, so any read boundary is fine.
// Negotiation only ever answers (we never offer first), which keeps each option at "off" or
// "on" and makes the answers loop-free: an option already in the asked state gets no reply.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/byte_scan.h"

namespace {

constexpr unsigned char cmd_iac = 255;
constexpr unsigned char cmd_dont = 254;
constexpr unsigned char cmd_do = 253;
constexpr unsigned char cmd_wont = 252;
constexpr unsigned char cmd_will = 251;
constexpr unsigned char cmd_sb = 250;
constexpr unsigned char cmd_ga = 249;
constexpr unsigned char cmd_se = 240;
constexpr unsigned char cmd_eor = 239;

constexpr unsigned char ttype_is = 0;
constexpr unsigned char ttype_send = 1;

constexpr unsigned char charset_request = 1;
constexpr unsigned char charset_accepted = 2;
constexpr unsigned char charset_rejected = 3;
constexpr unsigned char charset_ttable_is = 4;
constexpr unsigned char charset_ttable_rejected = 5;

// Inflated bytes are handed to the parser in pieces of this size.
constexpr std::size_t inflate_piece = 16384;

// The terminal type answers: our name, the terminal's kind, then the capabilities (repeated).
constexpr int ttype_last_step = 2;

struct feed_call {
    telnet_state& state;
    telnet_facts_source facts;
    const void* context;
    telnet_output& out;
    std::size_t inflated = 0;  // bytes this feed inflated (NULs and commands included)
};

bool server_may_do(unsigned char option) {
    return option == telopt_echo || option == telopt_sga || option == telopt_eor || option == telopt_charset ||
           option == telopt_mccp2 || telnet_is_game_option(option);
}

// A flood brings dozens of messages a read: room for them at once, not by doubling.
constexpr std::size_t events_at_once = 256;

// A new event at the current place in the data, its payload still empty.
telnet_event& new_event(feed_call& call, telnet_event_kind kind, unsigned char option) {
    if (call.out.events.empty()) call.out.events.reserve(events_at_once);
    telnet_event& event = call.out.events.emplace_back();
    event.kind = kind;
    event.option = option;
    event.at = call.out.data.size();
    return event;
}

void add_event(feed_call& call, telnet_event_kind kind, unsigned char option, std::string&& payload) {
    new_event(call, kind, option).payload = std::move(payload);
}

void add_event(feed_call& call, telnet_event_kind kind, unsigned char option) { new_event(call, kind, option); }

// A buffer a handled message left, or a new one.
std::string spare_payload(telnet_state& s) {
    if (s.spare_payloads.empty()) return {};
    std::string payload = std::move(s.spare_payloads.back());
    s.spare_payloads.pop_back();
    return payload;
}

bool client_will_do(unsigned char option) {
    return option == telopt_sga || option == telopt_ttype || option == telopt_naws || option == telopt_charset;
}

void reply_negotiation(telnet_output& out, unsigned char command, unsigned char option) {
    const char bytes[] = {static_cast<char>(cmd_iac), static_cast<char>(command), static_cast<char>(option)};
    out.replies.append(bytes, sizeof bytes);
}

}  // namespace

std::string telnet_subnegotiation(unsigned char option, const std::string& payload) {
    std::string bytes = {static_cast<char>(cmd_iac), static_cast<char>(cmd_sb), static_cast<char>(option)};
    bytes += telnet_escape(payload.data(), payload.size());
    bytes += static_cast<char>(cmd_iac);
    bytes += static_cast<char>(cmd_se);
    return bytes;
}

bool telnet_is_game_option(unsigned char option) {
    return option == telopt_gmcp || option == telopt_msdp || option == telopt_mssp;
}

namespace {

std::string subnegotiation(unsigned char option, const std::string& payload) {
    return telnet_subnegotiation(option, payload);
}

void on_will(feed_call& call, unsigned char option) {
    telnet_state& s = call.state;
    if (!server_may_do(option)) {
        reply_negotiation(call.out, cmd_dont, option);
        return;
    }
    if (s.server_on[option]) return;
    s.server_on[option] = true;
    reply_negotiation(call.out, cmd_do, option);
    if (telnet_is_game_option(option)) add_event(call, telnet_event_kind::agreed, option);
}

void on_wont(feed_call& call, unsigned char option) {
    telnet_state& s = call.state;
    if (!s.server_on[option]) return;
    s.server_on[option] = false;
    reply_negotiation(call.out, cmd_dont, option);
    if (option == telopt_charset && !s.client_on[telopt_charset]) s.charset.clear();
}

void on_do(feed_call& call, unsigned char option) {
    telnet_state& s = call.state;
    if (!client_will_do(option)) {
        reply_negotiation(call.out, cmd_wont, option);
        return;
    }
    if (s.client_on[option]) return;
    s.client_on[option] = true;
    reply_negotiation(call.out, cmd_will, option);
    if (option == telopt_ttype) s.ttype_step = 0;
    if (option == telopt_naws) {
        telnet_client_facts facts = call.facts(call.context);
        call.out.replies += telnet_window_size(s, facts.cols, facts.rows);
    }
}

void on_dont(feed_call& call, unsigned char option) {
    telnet_state& s = call.state;
    if (!s.client_on[option]) return;
    s.client_on[option] = false;
    reply_negotiation(call.out, cmd_wont, option);
    if (option == telopt_ttype) s.ttype_step = 0;
    if (option == telopt_charset && !s.server_on[telopt_charset]) s.charset.clear();
}

bool same_name(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A request names character sets after a separator byte, split by that byte; we take
// UTF-8 or nothing. A translation-table request is declined the same way.
void on_charset(feed_call& call, const std::string& payload) {
    telnet_state& s = call.state;
    if (payload.empty()) return;
    unsigned char kind = static_cast<unsigned char>(payload[0]);
    if (kind == charset_ttable_is) {
        call.out.replies += subnegotiation(telopt_charset, std::string(1, static_cast<char>(charset_ttable_rejected)));
        return;
    }
    if (kind != charset_request) return;
    std::string list = payload.substr(1);
    if (list.rfind("[TTABLE]", 0) == 0) list.erase(0, 9);  // the marker and its version byte
    std::string chosen;
    if (!list.empty()) {
        char separator = list[0];
        std::size_t start = 1;
        while (start <= list.size() && chosen.empty()) {
            std::size_t end = list.find(separator, start);
            if (end == std::string::npos) end = list.size();
            std::string name = list.substr(start, end - start);
            if (same_name(name, "UTF-8")) chosen = name;
            start = end + 1;
        }
    }
    if (chosen.empty()) {
        call.out.replies += subnegotiation(telopt_charset, std::string(1, static_cast<char>(charset_rejected)));
        return;
    }
    s.charset = "UTF-8";
    call.out.replies += subnegotiation(telopt_charset, static_cast<char>(charset_accepted) + chosen);
}

void on_ttype(feed_call& call, const std::string& payload) {
    telnet_state& s = call.state;
    if (payload.empty() || static_cast<unsigned char>(payload[0]) != ttype_send) return;
    telnet_client_facts facts = call.facts(call.context);
    std::string name;
    if (s.ttype_step == 0)
        name = "GORVEN";
    else if (s.ttype_step == 1)
        name = facts.terminal_kind;
    else
        name = "MTTS " + std::to_string(telnet_mtts_bits(facts));
    s.ttype_step = std::min(s.ttype_step + 1, ttype_last_step);
    call.out.replies += subnegotiation(telopt_ttype, static_cast<char>(ttype_is) + name);
}

void start_inflating(telnet_state& s) {
    auto* z = new z_stream{};
    if (inflateInit(z) != Z_OK) {
        delete z;
        return;
    }
    s.inflater.reset(z);
}

// A finished subnegotiation; true when it turned compression on (the next byte is compressed).
bool on_subnegotiation(feed_call& call, bool compressed) {
    telnet_state& s = call.state;
    unsigned char option = s.sb_option;
    if (telnet_is_game_option(option) && s.server_on[option]) {
        if (s.sb_cut) add_event(call, telnet_event_kind::skipped, option);
        else add_event(call, telnet_event_kind::message, option, std::move(s.sb_payload));
        s.sb_payload = spare_payload(s);
        s.sb_payload.clear();
        return false;
    }
    if (s.sb_cut) return false;  // too long to be a request we answer
    if (option == telopt_ttype && s.client_on[telopt_ttype]) on_ttype(call, s.sb_payload);
    if (option == telopt_charset && (s.client_on[telopt_charset] || s.server_on[telopt_charset]))
        on_charset(call, s.sb_payload);
    if (option == telopt_mccp2 && s.server_on[telopt_mccp2] && !compressed) {
        start_inflating(s);
        return s.inflater != nullptr;
    }
    return false;
}

// The byte after an IAC.
void on_command(feed_call& call, unsigned char b) {
    telnet_state& s = call.state;
    s.phase = telnet_phase::data;
    switch (b) {
    case cmd_iac: call.out.data += static_cast<char>(cmd_iac); break;
    case cmd_will: s.phase = telnet_phase::will; break;
    case cmd_wont: s.phase = telnet_phase::wont; break;
    case cmd_do: s.phase = telnet_phase::do_; break;
    case cmd_dont: s.phase = telnet_phase::dont; break;
    case cmd_sb: s.phase = telnet_phase::sb_option; break;
    case cmd_ga:
    case cmd_eor: call.out.prompt_marks.push_back(call.out.data.size()); break;
    default: break;  // NOP, AYT, a stray SE and the rest carry nothing for us
    }
}

std::size_t sb_keep(const telnet_state& s) {
    return telnet_is_game_option(s.sb_option) && s.server_on[s.sb_option] ? telnet_game_sb_keep : telnet_sb_keep;
}

void keep_sb_byte(telnet_state& s, char b) {
    if (s.sb_payload.size() < sb_keep(s))
        s.sb_payload += b;
    else
        s.sb_cut = true;
}

// Keeps the run of subnegotiation bytes up to the next IAC; returns where it stopped.
std::size_t keep_sb_run(telnet_state& s, const char* bytes, std::size_t from, std::size_t count) {
    const void* iac = std::memchr(bytes + from, cmd_iac, count - from);
    std::size_t end = iac ? static_cast<std::size_t>(static_cast<const char*>(iac) - bytes) : count;
    std::size_t room = sb_keep(s) - std::min(sb_keep(s), s.sb_payload.size());
    std::size_t n = end - from;
    if (n > room) {
        s.sb_cut = true;
        n = room;
    }
    s.sb_payload.append(bytes + from, n);
    return end;
}

// At an IAC: a subnegotiation of an agreed game-data option that ends within the bytes, with
// no IAC in it but the one of its end and no longer than is kept, is taken in one step, as
// the phases below would take it byte by byte (a flood brings one with every prompt).
// Returns where it ended, or 0 when the bytes are not of that form.
std::size_t take_whole_message(feed_call& call, const char* bytes, std::size_t at, std::size_t count) {
    if (count - at < 5 || static_cast<unsigned char>(bytes[at + 1]) != cmd_sb) return 0;
    telnet_state& s = call.state;
    auto option = static_cast<unsigned char>(bytes[at + 2]);
    if (!telnet_is_game_option(option) || !s.server_on[option]) return 0;
    const char* start = bytes + at + 3;
    std::size_t size = find_either_byte(start, count - at - 3, cmd_iac, cmd_iac);
    std::size_t end = at + 3 + size;   // where the IAC stands
    if (end + 1 >= count || static_cast<unsigned char>(bytes[end + 1]) != cmd_se) return 0;
    if (size > telnet_game_sb_keep) return 0;
    // Straight into a buffer a handled message left, which the event then takes.
    std::string payload = spare_payload(s);
    payload.assign(start, size);
    if (call.out.events.empty()) call.out.events.reserve(events_at_once);
    call.out.events.push_back({telnet_event_kind::message, option, call.out.data.size(), std::move(payload)});
    return end + 2;
}

// Parses plain (not compressed) telnet bytes; returns how many were taken. Stops right
// after a subnegotiation that turns compression on, so the caller inflates the rest.
std::size_t parse(feed_call& call, const char* bytes, std::size_t count, bool compressed) {
    telnet_state& s = call.state;
    // The data comes in runs between the commands and messages: room for all of it at once.
    call.out.data.reserve(call.out.data.size() + count);
    std::size_t i = 0;
    while (i < count) {
        if (s.phase == telnet_phase::data) {
            std::size_t run = i;
            run += find_either_byte(bytes + run, count - run, '\0', cmd_iac);
            call.out.data.append(bytes + i, run - i);
            i = run;
            if (i >= count) break;
            if (bytes[i] != '\0') {
                if (std::size_t after = take_whole_message(call, bytes, i, count)) {
                    i = after;
                    continue;
                }
                s.phase = telnet_phase::iac;
            }
            ++i;   // a NUL is dropped (CR NUL is a bare CR)
            continue;
        }
        if (s.phase == telnet_phase::sb_data && static_cast<unsigned char>(bytes[i]) != cmd_iac) {
            i = keep_sb_run(s, bytes, i, count);
            continue;
        }
        unsigned char b = static_cast<unsigned char>(bytes[i++]);
        switch (s.phase) {
        case telnet_phase::iac: on_command(call, b); break;
        case telnet_phase::will: s.phase = telnet_phase::data; on_will(call, b); break;
        case telnet_phase::wont: s.phase = telnet_phase::data; on_wont(call, b); break;
        case telnet_phase::do_: s.phase = telnet_phase::data; on_do(call, b); break;
        case telnet_phase::dont: s.phase = telnet_phase::data; on_dont(call, b); break;
        case telnet_phase::sb_option:
            s.sb_option = b;
            s.sb_payload.clear();
            s.sb_cut = false;
            s.phase = telnet_phase::sb_data;
            break;
        case telnet_phase::sb_data:
            if (b == cmd_iac)
                s.phase = telnet_phase::sb_iac;
            else
                keep_sb_byte(s, static_cast<char>(b));
            break;
        case telnet_phase::sb_iac:
            if (b == cmd_iac) {
                keep_sb_byte(s, static_cast<char>(b));
                s.phase = telnet_phase::sb_data;
            } else if (b == cmd_se) {
                s.phase = telnet_phase::data;
                if (on_subnegotiation(call, compressed)) return i;
            } else {
                // An unterminated subnegotiation: drop it and take the byte as a command,
                // so a lost SE cannot swallow the rest of the stream.
                on_command(call, b);
            }
            break;
        case telnet_phase::data: break;
        }
    }
    return i;
}

// Inflates compressed bytes and parses what comes out; returns how many were taken. At
// the end of the compressed stream it stops, and the bytes after it are plain again.
std::size_t inflate_and_parse(feed_call& call, const char* bytes, std::size_t count) {
    z_stream_s* z = call.state.inflater.get();
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    z->avail_in = static_cast<uInt>(count);
    char piece[inflate_piece];
    for (;;) {
        z->next_out = reinterpret_cast<Bytef*>(piece);
        z->avail_out = sizeof piece;
        int rc = inflate(z, Z_NO_FLUSH);
        std::size_t produced = sizeof piece - z->avail_out;
        call.inflated += produced;
        parse(call, piece, produced, true);
        std::size_t taken = count - z->avail_in;
        call.state.inflate_held = false;
        if (rc == Z_STREAM_END) {
            call.state.inflater.reset();
            return taken;
        }
        bool stuck = rc == Z_BUF_ERROR && z->avail_in > 0 && z->avail_out > 0;
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || stuck) {
            call.out.compression_failed = true;
            call.state.inflater.reset();
            return count;
        }
        if (z->avail_in == 0 && z->avail_out > 0) return taken;
        if (call.inflated >= telnet_inflate_max) {
            // A full piece may leave output inside the inflater: the next feed takes it.
            call.state.inflate_held = true;
            return taken;
        }
    }
}

}  // namespace

void telnet_inflater_free::operator()(z_stream_s* z) const {
    inflateEnd(z);
    delete z;
}

void telnet_feed(telnet_state& state, const char* bytes, std::size_t count, telnet_facts_source facts,
                 const void* context, telnet_output& out) {
    feed_call call{state, facts, context, out};
    // Input held by the last feed comes first.
    std::string input;
    if (!state.held_input.empty()) {
        input.swap(state.held_input);
        if (count > 0) input.append(bytes, count);
        bytes = input.data();
        count = input.size();
    }
    std::size_t i = 0;
    while (!out.compression_failed) {
        if (state.inflater) {
            if (call.inflated >= telnet_inflate_max) {
                if (i < count) state.held_input.assign(bytes + i, count - i);
                state.inflate_held = true;
                return;
            }
            if (i >= count && !state.inflate_held) break;
            i += inflate_and_parse(call, bytes + i, count - i);
        } else {
            if (i >= count) break;
            i += parse(call, bytes + i, count - i, false);
        }
    }
    state.inflate_held = false;
}

void telnet_recycle(telnet_state& state, telnet_output& out) {
    // As many as a flood brings in one read of 64 KiB (a few hundred vitals), of the usual
    // sizes; one that held a whole map goes. At most 1 MiB is kept so.
    constexpr std::size_t spare_max = 1024;
    constexpr std::size_t spare_capacity_max = 1024;
    for (telnet_event& event : out.events) {
        std::size_t capacity = event.payload.capacity();
        if (state.spare_payloads.size() < spare_max && capacity > std::string().capacity() &&
            capacity <= spare_capacity_max)
            state.spare_payloads.push_back(std::move(event.payload));
    }
    out.events.clear();
}

bool telnet_input_held(const telnet_state& state) { return state.inflate_held || !state.held_input.empty(); }

std::string telnet_window_size(const telnet_state& state, int cols, int rows) {
    if (!state.client_on[telopt_naws]) return "";
    auto clamp16 = [](int v) { return static_cast<unsigned>(std::clamp(v, 0, 65535)); };
    unsigned w = clamp16(cols), h = clamp16(rows);
    std::string payload = {static_cast<char>(w >> 8), static_cast<char>(w & 0xff), static_cast<char>(h >> 8),
                           static_cast<char>(h & 0xff)};
    return subnegotiation(telopt_naws, payload);
}

bool telnet_server_echoes(const telnet_state& state) { return state.server_on[telopt_echo]; }

std::string telnet_options_text(const telnet_state& state) {
    std::string text;
    auto add = [&](bool on, const std::string& word) {
        if (!on) return;
        if (!text.empty()) text += ' ';
        text += word;
    };
    add(state.server_on[telopt_echo], "echo");
    add(state.server_on[telopt_sga] || state.client_on[telopt_sga], "sga");
    add(state.server_on[telopt_eor], "eor");
    add(state.client_on[telopt_naws], "naws");
    add(state.client_on[telopt_ttype], "ttype");
    add(state.server_on[telopt_mccp2], "mccp2");
    add(state.server_on[telopt_gmcp], "gmcp");
    add(state.server_on[telopt_msdp], "msdp");
    add(state.server_on[telopt_mssp], "mssp");
    add(!state.charset.empty(), "charset=" + state.charset);
    return text;
}

std::string telnet_escape(const char* bytes, std::size_t count) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out += bytes[i];
        if (static_cast<unsigned char>(bytes[i]) == cmd_iac) out += bytes[i];
    }
    return out;
}

int telnet_mtts_bits(const telnet_client_facts& facts) {
    return (facts.ansi ? 1 : 0) | (facts.vt100 ? 2 : 0) | (facts.utf8 ? 4 : 0) | (facts.colors_256 ? 8 : 0) | (facts.screen_reader ? 64 : 0) |
           (facts.true_color ? 256 : 0) | (facts.tls ? 2048 : 0);
}
