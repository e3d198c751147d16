#pragma once
// Replaying a log: a session named "replay" whose server sends a file's bytes, so that they
// go through the telnet layer, the decoder and every trigger step as a server's would. What
// the actions send is shown after "> " instead of going anywhere.
struct session_record;

// Starts the replay of the open file (file_fd, taken over) named name, at lines_per_second
// (0: as fast as the client reads); the new session becomes the active one and is returned.
// Null (with a message) when no local socket pair could be made.
session_record* replay_start(int file_fd, const char* name, int lines_per_second);
