#pragma once
// The argument scanners that carry the brace, escape and ; rules of the command language.
// Each taking scanner returns where it stopped so that calls can be chained; none writes
// more characters than it consumed, so a destination as large as the source suffices.
#include <string>

// White space as isspace sees it in the client's UTF-8 locale, without a library call.
inline bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// First character that is not white space.
const char* skip_spaces(const char* text);
// True when typed is a case-sensitive prefix of keyword (or equal); "" abbreviates all.
// Inline: every sent command is held against the direction words, every highlight
// against the colour words.
inline bool is_prefix_of(const char* typed, const char* keyword) {
    // A keyword that ends first differs from the typed text at its terminator.
    for (; *typed; ++typed, ++keyword)
        if (*typed != *keyword) return false;
    return true;
}
// One word: quotes group, backslash escapes, ends at a blank or ; outside quotes.
const char* get_word(const char* src, char* dst);
// The rest of a command up to a ; at depth 0, escapes removed.
const char* get_rest(const char* src, char* dst);
// As get_rest, but escapes are kept and a ; at depth 0 or less stops.
const char* get_command_text(const char* src, char* dst);
// A braced argument without its braces (an escaped brace inside is text and keeps its
// escape), else a word (whole 0) or the rest (whole 1).
const char* take_braced_arg(const char* src, char* dst, int whole);
// A braced argument or a word into first, then a braced argument or the rest into second.
void take_two_args(const char* src, char* first, char* second);
// take_braced_arg into a string, for a source of any length; *rest (when given) is where
// the scan stopped.
std::string take_arg(const char* src, int whole, const char** rest = nullptr);
