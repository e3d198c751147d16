#pragma once
// Server text to styled text, per session: escape codes taken out (SGR sets the style, which
// carries from line to line; other CSI, OSC and string sequences are dropped, a sequence cut
// by a read is held), control bytes handled (TAB to the next multiple of 8, BEL noted once per
// line), and the bytes read in the session's charset. It prints nothing.
#include <cstddef>
#include <string>

#include "base/styled.h"

enum class charset_kind { auto_detect, utf8, cp437, latin1 };

// A CSI or two-byte escape longer than this is a runaway: it is dropped.
constexpr std::size_t escape_max_bytes = 256;
// The same for OSC and other string sequences (a link's address may be long).
constexpr std::size_t string_sequence_max_bytes = 4096;
// TAB moves to the next multiple of this many columns.
constexpr int tab_width = 8;

// Where the escape pass stands between two bytes: in text, after an ESC, in a CSI sequence
// (its parameters held), in a string sequence (OSC, DCS, PM, APC, SOS: its body held) or after
// an ESC inside one, or skipping a runaway sequence (after an ESC there, for its ESC \ end).
enum class escape_phase { ground, escape, csi, string, string_escape, skip, skip_escape };

// The escape pass's result for one piece: the text bytes, with the style changes at their
// offsets. Kept in the state, so a flood reuses its memory.
struct escape_output {
    std::string bytes;
    style_runs runs;
    bool bell = false;
    bool high = false;  // some text byte is 0x80 or above
    bool tab = false;   // some text byte is a TAB
};

struct decoder_state {
    text_style style;              // the SGR state in force
    escape_phase phase = escape_phase::ground;
    std::string sequence;          // the sequence begun and not yet ended, from its ESC on
    bool skipping_string = false;  // the runaway being skipped is a string sequence
    std::string pending_text;      // the start of a UTF-8 character cut by a read
    style_runs pending_runs;       // the styles its bytes came in (offsets in pending_text)
    int column = 0;                // columns drawn so far on the line (for TAB stops)
    bool server_sent_utf8 = false; // some line held a multi-byte UTF-8 character
    escape_output scratch;
};

struct decoded_line {
    styled_text text;
    bool bell = false;             // the line rang the bell (at most once)
};

// The charset's name as #charset shows it, and the charset of a name (false when unknown).
const char* charset_name(charset_kind charset);
bool charset_from_name(const char* name, charset_kind* charset);
// Decodes bytes (a line without its line end when complete, else the text so far) into out.
// With ansi off every byte is its code-page-437 glyph (ESC shows as an arrow) and nothing
// is taken out. A complete line ends any sequence still open.
void decode_line(decoder_state& state, charset_kind charset, bool ansi, const char* bytes, std::size_t len,
                 bool complete, decoded_line& out);
// The common line's short way: true when the bytes are their own text (printable ASCII, no
// sequence open, no character held from the last read), the state moved on as decode_line
// would move it; the whole text is then in the state's style. False changes nothing.
bool decode_plain_ascii(decoder_state& state, bool ansi, const char* bytes, std::size_t len, bool complete);
// The coloured line's short way: printable ASCII with whole CSI sequences among it (colour
// codes applied, the others dropped) and nothing else, with no sequence open and no character
// held. Its text goes into out (at most cap - 1 bytes, NUL-terminated; text past them is left
// out, its colour codes still count) and its runs into runs; *text_len is the text's length.
// The state moves on as decode_line would move it. False, with the state as it was, for
// any other line.
bool decode_coloured_ascii(decoder_state& state, bool ansi, const char* bytes, std::size_t len, bool complete,
                           char* out, std::size_t cap, std::size_t* text_len, style_runs& runs);
// A typed UTF-8 text as the server should get it: unchanged for utf-8 (and for auto once the
// server sent UTF-8), else each character as its one byte in the charset (auto: code page
// 437), '?' for a character the charset lacks; bytes that are not UTF-8 go as they are.
std::string encode_for_server(const char* text, charset_kind charset, bool server_sent_utf8);
// Applies the parameters of one SGR sequence (the text between "ESC[" and "m") to a style.
void apply_sgr(text_style& style, const char* params, std::size_t len);
