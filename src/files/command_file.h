#pragma once
// Command files: #read runs a file's lines as typed input; #write and #writesession save
// the definitions in a form #read turns back into the same definitions.
struct session_record;

// Reads a command file for session; returns the session current after its last line.
session_record* read_command_file(const char* path, session_record* session);

session_record* cmd_read(const char* arg, session_record* session);
session_record* cmd_write(const char* arg, session_record* session);
session_record* cmd_writesession(const char* arg, session_record* session);
// Clears the nesting depth.
void reset_command_files();
