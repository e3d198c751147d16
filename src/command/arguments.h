#pragma once
// The braced arguments of a command as its handler takes them: scanned by command/scan,
// and a brace that never closes shown as "#Unmatched braces error!" at once, before the
// handler goes on with what was read.
#include <string>

// A braced argument without its braces, else a word (whole 0) or the rest (whole 1).
const char* take_braced_arg(const char* src, char* dst, int whole);
// A braced argument or a word into first, then a braced argument or the rest into second.
void take_two_args(const char* src, char* first, char* second);
// take_braced_arg into a string, for a source of any length; *rest (when given) is where
// the scan stopped.
std::string take_arg(const char* src, int whole, const char** rest = nullptr);
