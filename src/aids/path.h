#pragma once
// Path tracking: the moves a session sent, kept as a ring of direction letters.
struct session_record;

// Records a move when the command word names a direction.
void record_path_move(const char* command, session_record* session);
// Appends one letter; the oldest move drops out when the ring is full.
void add_path_move(char letter, session_record* session);
// The letter that walks a move back (n and s, e and w, u and d), or a blank.
char reverse_direction(char letter);

session_record* cmd_map(const char* arg, session_record* session);
session_record* cmd_mark(const char* arg, session_record* session);
session_record* cmd_path(const char* arg, session_record* session);
session_record* cmd_return(const char* arg, session_record* session);
session_record* cmd_savepath(const char* arg, session_record* session);
session_record* cmd_unpath(const char* arg, session_record* session);
