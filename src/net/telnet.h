#pragma once
// The telnet protocol of one connection: bytes from the server go in; data bytes, prompt
// marks, option changes and the replies owed to the server come out. It keeps its state
// across reads, so a command or subnegotiation split between reads is still one. Sending
// the replies, assembling lines and everything shown is left to the caller.
#include <bitset>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct z_stream_s;

// The option numbers this client takes part in.
constexpr unsigned char telopt_echo = 1;
constexpr unsigned char telopt_sga = 3;
constexpr unsigned char telopt_ttype = 24;
constexpr unsigned char telopt_eor = 25;
constexpr unsigned char telopt_naws = 31;
constexpr unsigned char telopt_charset = 42;
constexpr unsigned char telopt_msdp = 69;
constexpr unsigned char telopt_mssp = 70;
constexpr unsigned char telopt_mccp2 = 86;
constexpr unsigned char telopt_gmcp = 201;

// Bytes of one subnegotiation kept for reading its answer; a longer one is skipped whole.
constexpr std::size_t telnet_sb_keep = 1024;
// The same for the game-data options (GMCP, MSDP, MSSP), whose messages carry whole skill
// lists and maps: a longer one is skipped whole and reported as skipped.
constexpr std::size_t telnet_game_sb_keep = 256 * 1024;
// Bytes one feed inflates at most: a compressed read can stand for a thousand times its size,
// so the rest waits in the state for the next feed and one read never costs a long pass.
constexpr std::size_t telnet_inflate_max = 16384;

// What the client tells the server about itself, asked for at the moment it answers.
struct telnet_client_facts {
    int cols = 80;                        // output area
    int rows = 23;
    std::string terminal_kind = "ANSI";   // upper case, as a terminal type name
    bool ansi = false;                    // the MTTS capabilities
    bool vt100 = false;
    bool utf8 = false;
    bool colors_256 = false;
    bool true_color = false;
    bool tls = false;
    bool screen_reader = false;           // the player reads through a screen reader
};

// Produces the client facts when an answer needs them.
using telnet_facts_source = telnet_client_facts (*)(const void* context);

enum class telnet_phase : unsigned char { data, iac, will, wont, do_, dont, sb_option, sb_data, sb_iac };

struct telnet_inflater_free {
    void operator()(z_stream_s* z) const;
};

struct telnet_state {
    telnet_phase phase = telnet_phase::data;
    unsigned char sb_option = 0;
    std::string sb_payload;               // the first telnet_sb_keep bytes of the open subnegotiation
    bool sb_cut = false;                  // more came than was kept
    std::bitset<256> server_on;           // options the server does (it said WILL, we DO)
    std::bitset<256> client_on;           // options we do (it said DO, we WILL)
    int ttype_step = 0;                   // which terminal type name comes next
    std::string charset;                  // the agreed character set, or empty
    std::unique_ptr<z_stream_s, telnet_inflater_free> inflater;  // while the stream is compressed
    std::string held_input;               // bytes taken in but not yet read, past a full inflate
    bool inflate_held = false;            // the inflater may hold output for the next feed
    std::vector<std::string> spare_payloads;  // buffers of messages handled, for the next ones
};

// Something of the game-data options, at its place among the data bytes.
enum class telnet_event_kind : unsigned char {
    agreed,    // the server offered the option and we took it
    message,   // a subnegotiation of it (payload: its bytes, 255 once per IAC IAC)
    skipped,   // a subnegotiation longer than telnet_game_sb_keep, dropped whole
};
struct telnet_event {
    telnet_event_kind kind = telnet_event_kind::message;
    unsigned char option = 0;             // telopt_gmcp, telopt_msdp or telopt_mssp
    std::size_t at = 0;                   // offset into data where it came
    std::string payload;
    bool operator==(const telnet_event&) const = default;
};

// What one telnet_feed produced.
struct telnet_output {
    std::string data;                     // data bytes in order (no NUL, 255 once per IAC IAC)
    std::vector<std::size_t> prompt_marks;  // offsets into data where a GA or EOR came
    std::vector<telnet_event> events;     // game-data agreements and messages, in order
    std::string replies;                  // bytes to send to the server, in order
    bool compression_failed = false;      // the compressed stream was damaged: end the connection
};

// Runs count bytes from the server through the state, appending to out; once it has inflated
// telnet_inflate_max bytes the rest is held for the next feed (which may bring no new bytes).
void telnet_feed(telnet_state& state, const char* bytes, std::size_t count, telnet_facts_source facts,
                 const void* context, telnet_output& out);
// Takes back the payload buffers of out's events once they are handled (and clears them), so
// the next messages of the connection are kept without new memory; games send one a prompt.
void telnet_recycle(telnet_state& state, telnet_output& out);
// True while a feed held input back: feed again (with no new bytes) before reading more.
bool telnet_input_held(const telnet_state& state);
// The window-size subnegotiation for cols x rows when the server agreed to it, else "".
std::string telnet_window_size(const telnet_state& state, int cols, int rows);
// True while the server echoes what we type.
bool telnet_server_echoes(const telnet_state& state);
// The options in force, e.g. "echo naws ttype mccp2 gmcp charset=UTF-8" ("" when none).
std::string telnet_options_text(const telnet_state& state);
// The subnegotiation IAC SB option <payload, 255 doubled> IAC SE.
std::string telnet_subnegotiation(unsigned char option, const std::string& payload);
// True for the options whose subnegotiations are game data (GMCP, MSDP, MSSP).
bool telnet_is_game_option(unsigned char option);
// The bytes with every 255 doubled, as data must go on the wire.
std::string telnet_escape(const char* bytes, std::size_t count);
// The MTTS number for the facts.
int telnet_mtts_bits(const telnet_client_facts& facts);
