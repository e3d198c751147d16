#pragma once
// UTF-8 and the characters on screen: decoding with every malformed form refused, column
// widths (wide East Asian characters and emoji take two, combining marks none), cuts that
// never split a character, and code page 437 as Unicode.
#include <cstddef>
#include <string>

// The character drawn for bytes that are not valid in their charset.
constexpr char32_t replacement_char = 0xFFFD;

// Decodes the character at text (len bytes available). Returns its length in bytes (1-4)
// and sets *cp; returns 0 for an invalid, overlong, surrogate or truncated sequence.
int utf8_decode(const char* text, std::size_t len, char32_t* cp);
// Whether a complete sequence could still follow: text holds the valid start of one
// character that needs more than len bytes.
bool utf8_incomplete(const char* text, std::size_t len);
// True when all len bytes are valid UTF-8.
bool utf8_valid(const char* text, std::size_t len);
// Appends the UTF-8 form of cp (U+FFFD for values that are not characters).
void utf8_append_multibyte(std::string& out, char32_t cp);
inline void utf8_append(std::string& out, char32_t cp) {
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else utf8_append_multibyte(out, cp);
}
// Writes the UTF-8 form of cp into out (4 bytes of room); returns its length.
int utf8_encode(char32_t cp, char* out);
// Columns a character takes: 0 for combining marks, 2 for wide ones, else 1.
int char_width(char32_t cp);
// Columns a UTF-8 text takes (bytes that do not decode count one each).
int utf8_text_width(const char* text, std::size_t len);
// The largest cut at most limit bytes into text (len bytes) that does not split a character.
std::size_t utf8_safe_cut(const char* text, std::size_t len, std::size_t limit);
// Code page 437 in Unicode, with the pictures of the control bytes (byte 27 is an arrow).
extern const char32_t cp437_chars[256];
// The code-page-437 byte for a character, or -1 when the code page has none.
int cp437_byte(char32_t cp);
// Decodes a client text character by character: UTF-8 where it is valid, any other byte as
// its code-page-437 glyph. Returns the bytes used (at least 1 for a non-empty text).
int decode_client_char(const char* text, std::size_t len, char32_t* cp);
