#pragma once
// The file commands.
struct session_record;

// #read {file}: runs the file's lines as typed lines.
session_record* cmd_read(const char* arg, session_record* session);
session_record* cmd_write(const char* arg, session_record* session);
session_record* cmd_writesession(const char* arg, session_record* session);
// #log {file} [raw|plain|html] [append]: starts (or, with no file or the same one, stops)
// the session's log.
session_record* cmd_log(const char* arg, session_record* session);
