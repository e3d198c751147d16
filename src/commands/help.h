#pragma once
// #help: topics from "help.txt", paged every 25 lines with a key.
#include <cstddef>
struct session_record;

// help.txt is read in pieces of at most this many characters (a line and its line end).
constexpr std::size_t help_piece_chars = 79;
// A topic marker ("~" and the upper-cased argument) holds at most this many characters.
constexpr std::size_t help_marker_chars = 79;
// Lines of a topic shown before the key prompt.
constexpr int help_page_lines = 25;

// Shows the general help (no argument) or the first topic whose name begins with arg.
session_record* cmd_help(const char* arg, session_record* session);
