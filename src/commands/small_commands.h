#pragma once
// #showme, #loop, #all, #system, #zap, #end, #bell, #boss, #wizlist, #version.
struct session_record;

// The farewell lines of #end, shown in the output area after every session died.
constexpr int farewell_line_count = 3;
extern const char* const end_farewell_lines[farewell_line_count];

// #showme: shows the argument with %N and $name filled in; no trigger sees it.
session_record* cmd_showme(const char* arg, session_record* session);
// #loop {from,to} {commands}: runs the commands once per counter value with %0 the counter.
// The counter holds 0 to 255: the range is walked only where it lies within those values,
// so every loop ends (a range wholly outside them runs nothing).
session_record* cmd_loop(const char* arg, session_record* session);
// #all: runs the argument for every session, newest first; returns session (or, if that
// session ended meanwhile, the newest one left).
session_record* cmd_all(const char* arg, session_record* session);
// #system: runs a shell command, its output drawn into the output area as it comes; back
// once it ends (Ctrl-C ends it sooner).
session_record* cmd_system(const char* arg, session_record* session);
// #zap: ends the session and returns the newest one left; with no session ends the client.
session_record* cmd_zap(const char* arg, session_record* session);
// Gets the typed word: only the full word "end" ends the client.
session_record* cmd_end(const char* word, session_record* session);
// #bell: one BEL byte to the terminal.
session_record* cmd_bell(const char* arg, session_record* session);
// #boss: fills the output area with dull technical lines and waits for a key.
session_record* cmd_boss(const char* arg, session_record* session);
// #wizlist: the credits box.
session_record* cmd_wizlist(const char* arg, session_record* session);
// #version: the version line.
session_record* cmd_version(const char* arg, session_record* session);
// Does nothing; the line's other commands still run.
session_record* cmd_nop(const char* arg, session_record* session);
// The status text becomes the argument without CR and LF, at most 79 characters.
session_record* cmd_statline(const char* arg, session_record* session);
