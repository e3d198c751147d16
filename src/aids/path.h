#pragma once
// Path tracking: the moves a session sent, kept as a ring of direction letters.
#include <string>
struct session_record;

// Records a move when the command word is a (case-sensitive) prefix of a direction word,
// tested in the order north, east, south, west, up, down; the empty word counts as north.
void record_path_move(const char* command, session_record* session);
// Appends one letter; the oldest move drops out when the ring is full.
void add_path_move(char letter, session_record* session);
// The letter that walks a move back (n and s, e and w, u and d), or a blank.
char reverse_direction(char letter);

// The recorded letters, oldest first.
std::string path_letters(const session_record* session);
// Forgets the newest move and returns its letter ('\0' when the path is empty).
char path_take_newest(session_record* session);
// The path starts afresh.
void path_clear(session_record* session);
