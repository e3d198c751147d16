#pragma once
// Bounded text helpers: every write into a fixed working buffer goes through these,
// so a text is cut and terminated instead of overrunning its buffer.
#include <cstddef>
#include <memory>

// Working buffers hold 1023 characters and the terminator.
constexpr std::size_t text_cap = 1024;
// The longest line a working buffer can hold.
constexpr std::size_t line_max_chars = text_cap - 1;

// Copy src into dst (cap bytes), cutting (never inside a UTF-8 character); always terminates.
// False when it was cut.
bool copy_text(char* dst, std::size_t cap, const char* src);
// Append src to the text already in dst (cap bytes), cutting; false when it was cut.
bool append_text(char* dst, std::size_t cap, const char* src);
// printf into dst (cap bytes), cutting; returns the length written (never more than cap-1).
[[gnu::format(printf, 3, 4)]]
int format_text(char* dst, std::size_t cap, const char* fmt, ...);
// A private heap copy of text; memory running out ends the client through fatal_error.
std::unique_ptr<char[]> dup_string(const char* text);

// White space as isspace sees it in the client's UTF-8 locale, without a library call.
inline bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// True when typed is a case-sensitive prefix of keyword (or equal); "" abbreviates all.
// Inline: every sent command is held against the direction words, every highlight
// against the colour words.
inline bool is_prefix_of(const char* typed, const char* keyword) {
    // A keyword that ends first differs from the typed text at its terminator.
    for (; *typed; ++typed, ++keyword)
        if (*typed != *keyword) return false;
    return true;
}
