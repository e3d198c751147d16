#include "net/decode.h"
// Two passes per line: the escape pass, a state machine that lives across reads, keeps the
// text bytes and where the style changes; the charset pass turns those bytes into UTF-8,
// expanding TABs by the columns drawn so far.

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "base/byte_scan.h"
#include "base/links.h"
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

// One code of an SGR other than an extended colour; underline_kind: the sub-parameter of a
// 4 (1 without one).
static void apply_sgr_code(text_style& style, long code, long underline_kind) {
    if (code == 0) {
        // A link is no part of the SGR state: OSC 8 alone ends it.
        const std::uint16_t link = style.link;
        style = text_style{};
        style.link = link;
    } else if (code >= 30 && code <= 37) {
        style.fg = palette_colour(static_cast<int>(code - 30));
    } else if (code >= 40 && code <= 47) {
        style.bg = palette_colour(static_cast<int>(code - 40));
    } else if (code >= 90 && code <= 97) {
        style.fg = palette_colour(static_cast<int>(code - 90 + 8));
    } else if (code >= 100 && code <= 107) {
        style.bg = palette_colour(static_cast<int>(code - 100 + 8));
    } else if (code == 4 || code == 21 || code == 24) {
        // One underline at a time: 4 (4:1, and the curly and dotted kinds 4:3 to 4:5
        // drawn as it), 21 or 4:2 double; 24 or 4:0 ends it.
        long kind = code == 24 ? 0 : code == 21 ? 2 : underline_kind;
        style.flags &= static_cast<std::uint16_t>(~(style_underline | style_double_underline));
        if (kind == 2) style.flags |= style_double_underline;
        else if (kind != 0) style.flags |= style_underline;
    } else {
        struct flag_code { long on, off; std::uint16_t flag; };
        static constexpr flag_code flags[] = {
            {1, 22, style_bold}, {2, 22, style_faint}, {3, 23, style_italic}, {5, 25, style_blink},
            {6, 25, style_blink}, {7, 27, style_reverse}, {8, 28, style_hidden}, {9, 29, style_strike},
            {53, 55, style_overline}};
        if (code == 39) style.fg = colour{};
        if (code == 49) style.bg = colour{};
        for (const auto& f : flags) {
            if (code == f.on) style.flags |= f.flag;
            if (code == f.off) style.flags &= static_cast<std::uint16_t>(~f.flag);
        }
    }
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
        } else {
            apply_sgr_code(style, code, g.count > 1 ? g.values[1] : 1);
        }
        if (i >= len) break;
        ++i;  // past the ';'
    }
}

// One pass over an SGR of plain codes at p[from] up to limit (each of at most three digits,
// split by ';', no extended colour, no sub-parameter), ended by 'm': applied as apply_sgr
// applies it, the index of the 'm' in *end. False, the style untouched, for any other
// sequence, which goes the general way.
static bool apply_plain_sgr(text_style& style, const char* p, std::size_t from, std::size_t limit, std::size_t* end) {
    // The reset, half of a coloured flood's codes, at a glance.
    if (from + 1 < limit && p[from] == '0' && p[from + 1] == 'm') {
        apply_sgr_code(style, 0, 1);
        *end = from + 1;
        return true;
    }
    text_style now = style;
    long code = 0;
    int digits = 0;
    for (std::size_t k = from; k < limit; ++k) {
        const unsigned char c = static_cast<unsigned char>(p[k]);
        if (c >= '0' && c <= '9') {
            if (++digits > 3) return false;
            code = code * 10 + (c - '0');
            continue;
        }
        if ((c != ';' && c != 'm') || code == 38 || code == 48) return false;
        apply_sgr_code(now, code, 1);
        if (c == 'm') {
            style = now;
            *end = k;
            return true;
        }
        code = 0;
        digits = 0;
    }
    return false;
}

static bool is_string_introducer(unsigned char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

// The one recogniser of colour codes, for a CSI sequence held across reads and one found
// whole in a read alike: a sequence ending in 'm' with digits, ';' and ':' only is an SGR
// (private forms such as ESC[?...m and intermediates are not); every other CSI is dropped.
static void finish_csi_at(decoder_state& state, const char* params, std::size_t len, unsigned char final,
                          style_runs& runs, std::size_t at) {
    if (final != 'm') return;
    for (std::size_t i = 0; i < len; ++i)
        if (!((params[i] >= '0' && params[i] <= '9') || params[i] == ';' || params[i] == ':')) return;
    apply_sgr(state.style, params, len);
    style_push(runs, at, state.style);
}

static void finish_csi(decoder_state& state, const char* params, std::size_t len, unsigned char final,
                       escape_output& out) {
    finish_csi_at(state, params, len, final, out.runs, out.bytes.size());
}

// A whole string sequence: an OSC 8 link (ESC ] 8 ; params ; address, then BEL or ESC \)
// starts or, with no address, ends the link the text after it belongs to; an address that is
// not allowed makes the text plain. Every other string sequence is dropped.
static void finish_string(decoder_state& state, escape_output& out) {
    const std::string& seq = state.sequence;
    const std::size_t end_bytes = seq.back() == '\x07' ? 1 : 2;
    if (seq.size() < 4 + end_bytes || seq[1] != ']' || seq[2] != '8' || seq[3] != ';') return;
    const std::string_view body(seq.data() + 4, seq.size() - 4 - end_bytes);
    const std::size_t params_end = body.find(';');
    if (params_end == std::string_view::npos) return;
    const std::string_view address = body.substr(params_end + 1);
    const std::uint16_t link = address.empty() ? 0 : link_number(address);
    if (link == state.style.link) return;
    state.style.link = link;
    style_push(out.runs, out.bytes.size(), state.style);
}

static void end_sequence(decoder_state& state) {
    state.phase = escape_phase::ground;
    state.sequence.clear();
}

// A sequence grown past its bound is a runaway: skipped up to its own end (or the line's).
static void check_runaway(decoder_state& state, std::size_t bound, bool is_string) {
    if (state.sequence.size() <= bound) return;
    state.phase = escape_phase::skip;
    state.skipping_string = is_string;
    state.sequence.clear();
}

// One byte of a sequence under way. Returns true when the byte is no part of it (it broke
// the sequence off, or follows the ESC that ended a runaway) and is to be taken as text.
static bool sequence_step(decoder_state& state, unsigned char b, escape_output& out) {
    const char c = static_cast<char>(b);
    switch (state.phase) {
    case escape_phase::escape:  // after ESC: '[', a string introducer, intermediates, a final byte
        if (b < 0x20 || b > 0x7E) break;
        state.sequence.push_back(c);
        if (state.sequence.size() == 2 && b == '[') state.phase = escape_phase::csi;
        else if (state.sequence.size() == 2 && is_string_introducer(b)) state.phase = escape_phase::string;
        else if (b >= 0x30) end_sequence(state);  // a two-byte escape (or one with intermediates): dropped
        if (state.phase != escape_phase::ground) check_runaway(state, escape_max_bytes, state.phase == escape_phase::string);
        return false;
    case escape_phase::csi:
        if (b < 0x20 || b > 0x7E) break;
        state.sequence.push_back(c);
        if (b >= 0x40) {
            finish_csi(state, state.sequence.data() + 2, state.sequence.size() - 3, b, out);
            end_sequence(state);
        } else {
            check_runaway(state, escape_max_bytes, false);
        }
        return false;
    case escape_phase::string:
    case escape_phase::string_escape:  // ends with BEL or ESC backslash; other control bytes break it
        if (b < 0x20 && b != 0x07 && b != 0x1b) break;
        state.sequence.push_back(c);
        if (b == 0x07 || (state.phase == escape_phase::string_escape && b == '\\')) {
            finish_string(state, out);
            end_sequence(state);
        } else {
            state.phase = b == 0x1b ? escape_phase::string_escape : escape_phase::string;
            check_runaway(state, string_sequence_max_bytes, true);
        }
        return false;
    case escape_phase::skip:
        if ((!state.skipping_string && b >= 0x40 && b <= 0x7E) || b == 0x07) end_sequence(state);
        else if (b == 0x1b) state.phase = escape_phase::skip_escape;
        return false;
    case escape_phase::skip_escape:
        end_sequence(state);
        return b != '\\';
    case escape_phase::ground:
        return true;
    }
    end_sequence(state);  // broken off
    return true;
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
static std::size_t whole_csi(decoder_state& state, const char* text, std::size_t len, escape_output& out) {
    if (len < 3 || text[1] != '[') return 0;
    std::size_t limit = std::min(len, escape_max_bytes);
    for (std::size_t i = 2; i < limit; ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0x40 && b <= 0x7E) {
            finish_csi(state, text + 2, i - 2, b, out);
            return i + 1;
        }
        if (b < 0x20 || b > 0x7E) return 0;  // broken off: the byte-by-byte path deals with it
    }
    return 0;
}

static void escape_pass(decoder_state& state, const char* bytes, std::size_t len, bool complete, escape_output& out) {
    style_push(out.runs, 0, state.style);
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (state.phase != escape_phase::ground && !sequence_step(state, b, out)) continue;
        if (b == 0x1b) {
            std::size_t used = whole_csi(state, bytes + i, len - i, out);
            if (used > 0) {
                i += used - 1;
                continue;
            }
            state.sequence.assign(1, '\x1b');
            state.phase = escape_phase::escape;
        } else if (is_text_byte(b)) {
            // A run of text (TABs among it) goes over in one piece.
            std::size_t end = i;
            bool high = false, tab = false;
            for (;;) {
                end += text_byte_span(bytes + end, len - end, &high);
                if (end == len || bytes[end] != '\t') break;
                tab = true;
                ++end;
            }
            out.high |= high;
            out.tab |= tab;
            out.bytes.append(bytes + i, end - i);
            i = end - 1;
        } else if (b == 0x07) {
            out.bell = true;
        }
        // Other control bytes are not drawn.
    }
    if (complete) end_sequence(state);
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

static void charset_pass(decoder_state& state, charset_kind charset, escape_output& raw, bool complete,
                         decoded_line& out) {
    // A character held over from the last read goes in front of this one's text, with the
    // styles its bytes came in, as in a line read whole.
    std::string joined;
    const std::string* source = &raw.bytes;
    std::size_t shift = 0;  // the held bytes in front of raw.bytes
    style_runs joined_runs;  // the runs by offset in the joined bytes
    if (!state.pending_text.empty()) {
        joined = state.pending_text + raw.bytes;
        shift = state.pending_text.size();
        source = &joined;
        joined_runs = state.pending_runs;
        style_push(joined_runs, shift, style_at(raw.runs, 0));
        for (const style_run& r : raw.runs)
            if (r.start > 0) style_push(joined_runs, r.start + shift, r.style);
        state.pending_text.clear();
    }
    const style_runs& byte_runs = shift == 0 ? raw.runs : joined_runs;
    const std::string& bytes = *source;
    // A character cut by the read waits for its other bytes.
    std::size_t end = bytes.size();
    const bool reads_utf8 = charset == charset_kind::utf8 || charset == charset_kind::auto_detect;
    if (!complete && reads_utf8) {
        for (std::size_t back = 1; back <= 3 && back <= end; ++back)
            if (utf8_incomplete(bytes.data() + end - back, back)) {
                state.pending_text.assign(bytes, end - back, back);
                end -= back;
                state.pending_runs.clear();
                style_push(state.pending_runs, 0, style_at(byte_runs, end));
                for (const style_run& r : byte_runs)
                    if (r.start > end) style_push(state.pending_runs, r.start - end, r.style);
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
    if ((valid || !high) && !tab) {
        // Most lines: the bytes are already the text, and the runs stand where they stood.
        if (shift == 0 && end == raw.bytes.size()) {
            // The escape pass's own text and runs, taken over whole (its buffers go back to
            // it empty, for the next line).
            text.swap(raw.bytes);
            runs.swap(raw.runs);
        } else {
            text.assign(bytes.data(), end);
            for (const style_run& r : byte_runs) style_push(runs, std::min<std::size_t>(r.start, end), r.style);
        }
        if (high && as_utf8) state.server_sent_utf8 = true;
        // A line cut by a read goes on at this column; a whole one starts the next at 0.
        state.column = complete ? 0 : state.column + (high ? utf8_text_width(text.data(), end) : static_cast<int>(end));
        return;
    }
    std::size_t next_run = 0;
    int col = state.column;
    std::size_t i = 0;
    while (i < end) {
        while (next_run < byte_runs.size() && byte_runs[next_run].start <= i)
            style_push(runs, text.size(), byte_runs[next_run++].style);
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80 && b != '\t') {
            // Plain ASCII up to the next style change or special byte goes over whole.
            std::size_t stop = next_run < byte_runs.size() ? std::min<std::size_t>(byte_runs[next_run].start, end) : end;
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
    while (next_run < byte_runs.size()) style_push(runs, text.size(), byte_runs[next_run++].style);
    state.column = complete ? 0 : col;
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
    escape_output& raw = state.scratch;
    raw.bytes.clear();
    raw.runs.clear();
    raw.bell = raw.high = raw.tab = false;
    escape_pass(state, bytes, len, complete, raw);
    out.bell = raw.bell;
    charset_pass(state, charset, raw, complete, out);
}

bool decode_plain_ascii(decoder_state& state, bool ansi, const char* bytes, std::size_t len, bool complete) {
    if (!ansi || state.phase != escape_phase::ground || !state.pending_text.empty() || !printable_ascii(bytes, len))
        return false;
    state.column = complete ? 0 : state.column + static_cast<int>(len);
    if (complete) end_sequence(state);
    return true;
}

bool decode_coloured_ascii(decoder_state& state, bool ansi, const char* bytes, std::size_t len, bool complete,
                           char* out, std::size_t cap, std::size_t* text_len, style_runs& runs) {
    if (!ansi || cap == 0 || state.phase != escape_phase::ground || !state.pending_text.empty()) return false;
    const text_style style_before = state.style;
    runs.clear();
    style_push(runs, 0, state.style);
    std::size_t text = 0;   // bytes of text so far (those past cap - 1 are not kept)
    for (std::size_t i = 0; i < len;) {
        const std::size_t span = printable_span(bytes + i, len - i);
        if (span > 0) {
            if (text < cap - 1) copy_bytes(out + text, bytes + i, std::min(span, cap - 1 - text));
            text += span;
            i += span;
            continue;
        }
        // Only a CSI sequence that lies whole in the line comes this way (as whole_csi finds
        // one): printable parameters and intermediates, then its final byte. A colour code of
        // plain numbers is read and applied in one pass.
        std::size_t end = i + 2;
        if (bytes[i] == 0x1b && i + 2 < len && bytes[i + 1] == '[' &&
            apply_plain_sgr(state.style, bytes, i + 2, std::min(len, i + escape_max_bytes), &end)) {
            style_push(runs, text, state.style);
            i = end + 1;
            continue;
        }
        end = i + 2;
        bool whole = false;
        if (bytes[i] == 0x1b && i + 2 < len && bytes[i + 1] == '[') {
            for (const std::size_t limit = std::min(len, i + escape_max_bytes); end < limit; ++end) {
                const unsigned char c = static_cast<unsigned char>(bytes[end]);
                if (c >= 0x40 && c <= 0x7e) {
                    whole = true;
                    break;
                }
                if (c < 0x20 || c > 0x7e) break;
            }
        }
        if (!whole) {
            state.style = style_before;
            return false;
        }
        finish_csi_at(state, bytes + i + 2, end - i - 2, static_cast<unsigned char>(bytes[end]), runs, text);
        i = end + 1;
    }
    const std::size_t kept = std::min(text, cap - 1);
    out[kept] = '\0';
    style_cut(runs, kept);
    *text_len = kept;
    state.column = complete ? 0 : state.column + static_cast<int>(text);
    if (complete) end_sequence(state);
    return true;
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
