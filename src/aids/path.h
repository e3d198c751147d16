#pragma once
// Path tracking: the moves a session sent, kept as a ring of direction letters.
struct session_record;

// The longest #savepath alias name: the rest of its 1024-byte command text is taken by the
// command character, "alias ", " {", 50 letters, "}" and the terminator.
constexpr int savepath_name_max_chars = 963;

// Records a move when the command word is a (case-sensitive) prefix of a direction word,
// tested in the order north, east, south, west, up, down; the empty word counts as north.
void record_path_move(const char* command, session_record* session);
// Appends one letter; the oldest move drops out when the ring is full.
void add_path_move(char letter, session_record* session);
// The letter that walks a move back (n and s, e and w, u and d), or a blank.
char reverse_direction(char letter);

// #map: records the argument as a move without sending anything.
session_record* cmd_map(const char* arg, session_record* session);
// #mark: the path starts afresh here.
session_record* cmd_mark(const char* arg, session_record* session);
// #path: shows the recorded letters, oldest first.
session_record* cmd_path(const char* arg, session_record* session);
// #return: sends the reverse of the newest move (and logs it) and forgets that move.
session_record* cmd_return(const char* arg, session_record* session);
// #savepath: defines an alias whose body is the recorded letters (a speedwalk).
session_record* cmd_savepath(const char* arg, session_record* session);
// #unpath: forgets the newest move.
session_record* cmd_unpath(const char* arg, session_record* session);
