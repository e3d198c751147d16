#pragma once
// Command files: #read runs a file's lines as typed input; #write and #writesession save
// the definitions in a form #read turns back into the same definitions.
#include <cstddef>
struct session_record;

// How deep #read may nest (a file that reads itself stops here with a message).
constexpr int read_depth_max = 16;
// The most characters of a file line taken at a time; longer lines come in pieces.
constexpr std::size_t file_piece_chars = 1023;
// The most lines (pieces) one read takes, with the reads it runs: a file that goes on past
// them (a device, a pipe that never ends, a file that reads itself twice) stops there.
constexpr long command_file_pieces_max = 1000000;

// Reads a command file for session; returns the session current after its last line.
session_record* read_command_file(const char* path, session_record* session);
// Puts command_char, keyword, " {first}", " {second}" (only when second is not empty) and a
// line feed into buffer (text_cap bytes); false, with buffer empty, when that does not fit.
bool format_definition_line(const char* keyword, const char* first, const char* second, char* buffer);

// #write (every definition) and #writesession (the session's own): the file named by the
// argument is replaced only once the new one is written whole; a name that is no regular
// file is refused and left as it is.
session_record* write_command_file(const char* arg, session_record* session, bool session_only);
// Clears the nesting depth (and the log module's password flag).
void reset_command_files();
