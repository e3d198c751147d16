#pragma once
// Session logs: received text exactly as it arrived, sent lines with one line feed.
#include <cstddef>
struct session_record;

// Set by the main loop while it parses a line typed with the input echo off (a password):
// such a line never reaches a log file in the clear.
extern int log_hide_sent_lines;

// Appends received bytes (telnet commands already removed) and flushes.
void log_received(session_record* session, const char* bytes, std::size_t count);
// Appends a sent line and a line feed and flushes; writes nothing while log_hide_sent_lines is 1.
void log_sent_line(session_record* session, const char* line);
// Appends raw bytes (the #return letters) and flushes.
void log_raw(session_record* session, const char* bytes, std::size_t count);

session_record* cmd_log(const char* arg, session_record* session);
