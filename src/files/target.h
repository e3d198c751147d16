#pragma once
// Where the file commands write: a regular file or a name that is free, never a FIFO, a
// device, a socket or a directory, which a write would block on, damage or replace.
#include <cstdio>

// What stands at path (symbolic links followed) when it is no regular file: "A DIRECTORY",
// "A FIFO", "A DEVICE" or "A SOCKET"; null for a regular file or a name with nothing there.
const char* file_target_refusal(const char* path);
// The message that refuses such a target (kind from file_target_refusal) into buffer (text_cap).
void file_target_message(const char* kind, char* buffer);
// Opens path for writing as a log is written: a regular file (emptied, or appended to when
// append) or a new one. Null when it cannot be opened, with *refused set to the kind when
// the name stands for something other than a regular file (left as it was), else null.
std::FILE* file_target_open(const char* path, bool append, const char** refused);
