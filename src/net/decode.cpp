#include "net/decode.h"
// Two passes per line: the escape pass keeps the text bytes and where the style changes; the
// charset pass turns those bytes into UTF-8, expanding TABs by the columns drawn so far.

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.h"

static constexpr const char* charset_names[] = {"auto", "utf-8", "cp437", "latin-1"};

const char* charset_name(charset_kind charset) { return charset_names[static_cast<int>(charset)]; }

bool charset_from_name(const char* name, charset_kind* charset) {
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, charset_names[i]) == 0) {
            *charset = static_cast<charset_kind>(i);
            return true;
        }
    return false;
}

// SGR parameters: groups split by ';', each with sub-parameters split by ':'; an empty one is
// 0 and a huge one stays huge (saturated), so it matches no code.
namespace {
constexpr int sgr_max_subs = 8;
constexpr long sgr_saturated = 1L << 20;
struct sgr_group {
    long values[sgr_max_subs];
    int count;
};
}  // namespace

static std::size_t read_group(const char* p, std::size_t len, std::size_t i, sgr_group& g) {
    g.count = 0;
    long value = 0;
    for (;; ++i) {
        char c = i < len ? p[i] : ';';
        if (c >= '0' && c <= '9') {
            if (value < sgr_saturated) value = value * 10 + (c - '0');
            continue;
        }
        if (g.count < sgr_max_subs) g.values[g.count++] = value;
        value = 0;
        if (c != ':') return i;  // at the ';' (or the end)
    }
}

// A 256 or 24-bit colour from values (after the 38 or 48); false when it is malformed.
static bool extended_colour(const long* v, int n, colour* out) {
    if (n >= 2 && v[0] == 5) {
        if (v[1] > 255) return false;
        *out = palette_colour(static_cast<int>(v[1]));
        return true;
    }
    if (n >= 4 && v[0] == 2) {
        // The colon form may carry a colour-space number before the three values.
        const long* rgb = n >= 5 ? v + n - 3 : v + 1;
        if (rgb[0] > 255 || rgb[1] > 255 || rgb[2] > 255) return false;
        *out = rgb_colour(static_cast<int>(rgb[0]), static_cast<int>(rgb[1]), static_cast<int>(rgb[2]));
        return true;
    }
    return false;
}

void apply_sgr(text_style& style, const char* params, std::size_t len) {
    std::size_t i = 0;
    sgr_group g;
    // The semicolon form of 38/48 takes its colour from the groups that follow.
    long pending_values[5];
    int pending_count = 0;
    int pending_target = 0;  // 38 or 48 while collecting, else 0
    int pending_need = 0;
    for (;;) {
        i = read_group(params, len, i, g);
        long code = g.values[0];
        if (pending_target != 0) {
            pending_values[pending_count++] = code;
            if (pending_count == 1) pending_need = code == 5 ? 2 : code == 2 ? 4 : 1;
            if (pending_count >= pending_need) {
                colour c;
                if (extended_colour(pending_values, pending_count, &c)) (pending_target == 38 ? style.fg : style.bg) = c;
                pending_target = 0;
            }
        } else if (g.count > 1 && (code == 38 || code == 48)) {
            colour c;
            if (extended_colour(g.values + 1, g.count - 1, &c)) (code == 38 ? style.fg : style.bg) = c;
        } else if (code == 38 || code == 48) {
            pending_target = static_cast<int>(code);
            pending_count = 0;
        } else if (code == 0) {
            style = text_style{};
        } else if (code >= 30 && code <= 37) {
            style.fg = palette_colour(static_cast<int>(code - 30));
        } else if (code >= 40 && code <= 47) {
            style.bg = palette_colour(static_cast<int>(code - 40));
        } else if (code >= 90 && code <= 97) {
            style.fg = palette_colour(static_cast<int>(code - 90 + 8));
        } else if (code >= 100 && code <= 107) {
            style.bg = palette_colour(static_cast<int>(code - 100 + 8));
        } else if (code == 4 && g.count > 1) {
            // 4:0 ends the underline, 4:1 to 4:5 are its kinds.
            if (g.values[1] == 0) style.flags &= static_cast<std::uint16_t>(~style_underline);
            else style.flags |= style_underline;
        } else {
            struct flag_code { long on, off; std::uint16_t flag; };
            static constexpr flag_code flags[] = {
                {1, 22, style_bold}, {2, 22, style_faint}, {3, 23, style_italic}, {4, 24, style_underline},
                {21, 24, style_underline}, {5, 25, style_blink}, {6, 25, style_blink}, {7, 27, style_reverse},
                {8, 28, style_hidden}, {9, 29, style_strike}};
            if (code == 39) style.fg = colour{};
            if (code == 49) style.bg = colour{};
            for (const auto& f : flags) {
                if (code == f.on) style.flags |= f.flag;
                if (code == f.off) style.flags &= static_cast<std::uint16_t>(~f.flag);
            }
        }
        if (i >= len) break;
        ++i;  // past the ';'
    }
}

namespace {
// The escape pass's result: text bytes with the style changes at their offsets.
struct raw_line {
    std::string bytes;
    style_runs runs;
    bool bell = false;
    bool high = false;  // some text byte is 0x80 or above
    bool tab = false;   // some text byte is a TAB
};
}  // namespace

static bool is_string_introducer(char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

// Whether the pending sequence is complete with its last byte; sequences always start with ESC.
static bool sequence_complete(const std::string& seq) {
    std::size_t n = seq.size();
    if (n < 2) return false;
    char kind = seq[1];
    unsigned char last = static_cast<unsigned char>(seq[n - 1]);
    if (kind == '[') return n >= 3 && last >= 0x40 && last <= 0x7E;
    if (is_string_introducer(kind)) return last == 0x07 || (n >= 4 && last == '\\' && seq[n - 2] == '\x1b');
    // ESC, intermediates 0x20-0x2F, then a final byte.
    return last >= 0x30 && last <= 0x7E;
}

// What a complete sequence does: SGR changes the style, everything else is dropped.
static void finish_sequence(decoder_state& state, raw_line& raw) {
    const std::string& seq = state.pending;
    if (seq.size() >= 3 && seq[1] == '[' && seq.back() == 'm') {
        const char* params = seq.data() + 2;
        std::size_t len = seq.size() - 3;
        // Private forms (ESC[?...m, ESC[>...m) and intermediates are not SGR.
        bool plain = true;
        for (std::size_t i = 0; i < len; ++i)
            if (!((params[i] >= '0' && params[i] <= '9') || params[i] == ';' || params[i] == ':')) plain = false;
        if (plain) {
            apply_sgr(state.style, params, len);
            style_push(raw.runs, raw.bytes.size(), state.style);
        }
    }
    state.pending.clear();
}

// A byte that breaks off a sequence: it is no part of one and is handled as text.
static bool breaks_sequence(const std::string& seq, unsigned char b) {
    if (b == 0x1b) return !(seq.size() >= 2 && is_string_introducer(seq[1]));  // ESC \ ends a string
    if (seq.size() >= 2 && is_string_introducer(seq[1])) return b < 0x20 && b != 0x07 && b != 0x1b;
    return b < 0x20 || b > 0x7E;
}

// Bytes that are text for the charset pass: all but the control bytes (TAB is kept for it).
static bool is_text_byte(unsigned char b) {
    static constexpr auto table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = (c >= 0x20 && c != 0x7f) || c == '\t';
        return t;
    }();
    return table[b];
}

// A CSI sequence that lies whole in the bytes at text (which start with ESC) is handled at
// once, without holding it: returns its length, or 0 when it is not one (or not whole).
static std::size_t whole_csi(decoder_state& state, const char* text, std::size_t len, raw_line& raw) {
    if (len < 3 || text[1] != '[') return 0;
    std::size_t limit = std::min(len, escape_max_bytes);
    bool plain = true;  // digits, ';' and ':' only: an SGR when it ends in 'm'
    for (std::size_t i = 2; i < limit; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0x40 && b <= 0x7E) {
            if (b == 'm' && plain) {
                apply_sgr(state.style, text + 2, i - 2);
                style_push(raw.runs, raw.bytes.size(), state.style);
            }
            return i + 1;
        }
        if (b < 0x20 || b > 0x7E) return 0;  // broken off: the byte-by-byte path deals with it
        if (!((b >= '0' && b <= '9') || b == ';' || b == ':')) plain = false;
    }
    return 0;
}

static void escape_pass(decoder_state& state, const char* bytes, std::size_t len, bool complete, raw_line& raw) {
    style_push(raw.runs, 0, state.style);
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (state.skipping) {
            // A runaway sequence ends with its own end byte; its bytes are dropped until then.
            if (b >= 0x40 && b <= 0x7E && !(state.pending.size() >= 2 && is_string_introducer(state.pending[1]))) {
                state.skipping = false;
                state.pending.clear();
            } else if (b == 0x07 || b == 0x1b) {
                state.skipping = false;
                state.pending.clear();
                if (b == 0x1b && i + 1 < len && bytes[i + 1] == '\\') ++i;
            }
            continue;
        }
        if (!state.pending.empty()) {
            if (breaks_sequence(state.pending, b)) {
                state.pending.clear();
            } else {
                state.pending.push_back(static_cast<char>(b));
                bool is_string = state.pending.size() >= 2 && is_string_introducer(state.pending[1]);
                if (sequence_complete(state.pending)) {
                    finish_sequence(state, raw);
                } else if (state.pending.size() > (is_string ? string_sequence_max_bytes : escape_max_bytes)) {
                    state.skipping = true;
                }
                continue;
            }
        }
        if (b == 0x1b) {
            std::size_t used = whole_csi(state, bytes + i, len - i, raw);
            if (used > 0) {
                i += used - 1;
                continue;
            }
            state.pending.assign(1, '\x1b');
        } else if (is_text_byte(b)) {
            // A run of text goes over in one piece.
            std::size_t end = i;
            unsigned char seen = 0;
            bool tab = false;
            for (; end < len; ++end) {
                unsigned char c = static_cast<unsigned char>(bytes[end]);
                if (!is_text_byte(c)) break;
                seen |= c;
                tab |= c == '\t';
            }
            raw.high |= (seen & 0x80) != 0;
            raw.tab |= tab;
            raw.bytes.append(bytes + i, end - i);
            i = end - 1;
        } else if (b == 0x07) {
            raw.bell = true;
        }
        // Other control bytes are not drawn.
    }
    if (complete) {
        state.pending.clear();
        state.skipping = false;
    }
}

// Appends one character to the line, TAB as blanks up to the next stop.
static void put_char(std::string& out, char32_t cp, int* col) {
    if (cp == U'\t') {
        do {
            out.push_back(' ');
            ++*col;
        } while (*col % tab_width != 0);
        return;
    }
    utf8_append(out, cp);
    *col += char_width(cp);
}

static void charset_pass(decoder_state& state, charset_kind charset, const raw_line& raw, bool complete,
                         decoded_line& out) {
    // A character held over from the last read goes in front of this one's text.
    std::string joined;
    const std::string* source = &raw.bytes;
    std::size_t shift = 0;  // run offsets count from raw.bytes
    if (!state.pending_text.empty()) {
        joined = state.pending_text + raw.bytes;
        shift = state.pending_text.size();
        source = &joined;
        state.pending_text.clear();
    }
    const std::string& bytes = *source;
    // A character cut by the read waits for its other bytes.
    std::size_t end = bytes.size();
    const bool reads_utf8 = charset == charset_kind::utf8 || charset == charset_kind::auto_detect;
    if (!complete && reads_utf8) {
        for (std::size_t back = 1; back <= 3 && back <= end; ++back)
            if (utf8_incomplete(bytes.data() + end - back, back)) {
                state.pending_text.assign(bytes, end - back, back);
                end -= back;
                break;
            }
    }
    // A held-over character is high bytes, and it has been seen before.
    const bool high = raw.high || !joined.empty();
    const bool tab = raw.tab;
    const bool valid = reads_utf8 && (!high || utf8_valid(bytes.data(), end));
    const bool as_utf8 = charset == charset_kind::utf8 || (charset == charset_kind::auto_detect && valid);

    std::string& text = out.text.text;
    style_runs& runs = out.text.runs;
    auto run_offset = [&](const style_run& r) { return r.start == 0 ? 0 : r.start + shift; };
    if ((valid || !high) && !tab) {
        // Most lines: the bytes are already the text, and the runs stand where they stood.
        text.assign(bytes.data(), end);
        for (const style_run& r : raw.runs) style_push(runs, std::min<std::size_t>(run_offset(r), end), r.style);
        if (high && as_utf8) state.server_sent_utf8 = true;
        return;
    }
    std::size_t next_run = 0;
    int col = 0;
    std::size_t i = 0;
    while (i < end) {
        // A run at the line's start also covers a character held over from the last read.
        while (next_run < raw.runs.size() && run_offset(raw.runs[next_run]) <= i)
            style_push(runs, text.size(), raw.runs[next_run++].style);
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80 && b != '\t') {
            // Plain ASCII up to the next style change or special byte goes over whole.
            std::size_t stop = next_run < raw.runs.size() ? std::min<std::size_t>(run_offset(raw.runs[next_run]), end) : end;
            std::size_t j = i + 1;
            while (j < stop && static_cast<unsigned char>(bytes[j]) < 0x80 && bytes[j] != '\t') ++j;
            text.append(bytes.data() + i, j - i);
            col += static_cast<int>(j - i);
            i = j;
            continue;
        }
        char32_t cp = b;
        std::size_t used = 1;
        if (b >= 0x80) {
            if (as_utf8) {
                int n = utf8_decode(bytes.data() + i, end - i, &cp);
                if (n > 0) {
                    used = static_cast<std::size_t>(n);
                    state.server_sent_utf8 = true;
                } else {
                    cp = replacement_char;
                }
            } else if (charset == charset_kind::latin1) {
                if (b < 0xA0) cp = 0;  // the C1 control bytes are not drawn
            } else {
                cp = cp437_chars[b];
            }
        }
        if (cp != 0) put_char(text, cp, &col);
        i += used;
    }
    while (next_run < raw.runs.size()) style_push(runs, text.size(), raw.runs[next_run++].style);
}

void decode_line(decoder_state& state, charset_kind charset, bool ansi, const char* bytes, std::size_t len,
                 bool complete, decoded_line& out) {
    out.text.text.clear();
    out.text.runs.clear();
    out.bell = false;
    if (!ansi) {
        // Every byte is drawn as its glyph, as on the console the client was written for.
        for (std::size_t i = 0; i < len; ++i) utf8_append(out.text.text, cp437_chars[static_cast<unsigned char>(bytes[i])]);
        return;
    }
    static raw_line raw;  // kept, so a flood reuses its memory
    raw.bytes.clear();
    raw.runs.clear();
    raw.bell = raw.high = raw.tab = false;
    escape_pass(state, bytes, len, complete, raw);
    out.bell = raw.bell;
    charset_pass(state, charset, raw, complete, out);
}

std::string encode_for_server(const char* text, charset_kind charset, bool server_sent_utf8) {
    std::size_t len = std::strlen(text);
    if (charset == charset_kind::utf8 || (charset == charset_kind::auto_detect && server_sent_utf8)) return std::string(text, len);
    std::string out;
    out.reserve(len);
    std::size_t i = 0;
    while (i < len) {
        char32_t cp;
        int n = utf8_decode(text + i, len - i, &cp);
        if (n <= 1) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        int byte = charset == charset_kind::latin1 ? (cp <= 0xFF ? static_cast<int>(cp) : -1) : cp437_byte(cp);
        out.push_back(byte > 0 ? static_cast<char>(byte) : '?');
        i += static_cast<std::size_t>(n);
    }
    return out;
}
