#pragma once
// The path commands: the arguments read, the ring kept by aids/path.
struct session_record;

// The longest #savepath alias name: the rest of its 1024-byte command text is taken by the
// command character, "alias ", " {", 50 letters, "}" and the terminator.
constexpr int savepath_name_max_chars = 963;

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
