#pragma once
// The argument scanners that carry the brace, escape and ; rules of the command language.
// Each taking scanner returns where it stopped so that calls can be chained; none writes
// more characters than it consumed, so a destination as large as the source suffices.
#include "base/text.h"

// First character that is not white space.
const char* skip_spaces(const char* text);
// One word: quotes group, backslash escapes, ends at a blank or ; outside quotes.
const char* get_word(const char* src, char* dst);
// The rest of a command up to a ; at depth 0, escapes removed.
const char* get_rest(const char* src, char* dst);
// As get_rest, but escapes are kept and a ; at depth 0 or less stops.
const char* get_command_text(const char* src, char* dst);
// A braced argument without its braces (an escaped brace inside is text and keeps its
// escape), else a word (whole 0) or the rest (whole 1). *unmatched tells whether a brace
// opened and never closed (dst then holds the rest of the text).
const char* scan_braced_arg(const char* src, char* dst, int whole, bool* unmatched);
