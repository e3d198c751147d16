#pragma once
// Session logs in three forms: raw (the bytes received exactly as they came, sent lines with
// one line feed), plain (the text as shown, line ends LF, typed lines marked "> ") and html
// (the text with its colours as a page a browser shows as the screen did). Plain and html
// lines may begin with a time stamp.
#include <cstddef>

#include "base/styled.h"

struct session_record;

enum class log_format { raw, plain, html };

// Set by the main loop while it parses a line typed with the input echo off (a password):
// such a line never reaches a log file in the clear.
extern int log_hide_sent_lines;
// #logtime: plain and html lines begin with "[HH:MM:SS] ".
extern int log_time_stamps;

// Raw logs: appends received bytes (telnet commands already removed) and flushes.
void log_received(session_record* session, const char* bytes, std::size_t count);
// Appends a sent line (raw: and a line feed; plain and html: marked, a line of its own) and
// flushes; writes nothing while log_hide_sent_lines is 1.
void log_sent_line(session_record* session, const char* line);
// Appends raw bytes (the #return letters; plain and html take them as a sent line) and flushes.
void log_raw(session_record* session, const char* bytes, std::size_t count);
// Plain and html logs: a server line as it was shown (after the triggers, a gagged one
// empty). A prompt (not complete) waits until what follows it is known: a line that
// continues it (continues_prompt) takes its place, anything else writes it first.
void log_shown_line(session_record* session, const char* text, const style_runs& runs, bool complete,
                    bool continues_prompt);
// Closes the session's log (an html log gets its end first); nothing when none is open.
void close_session_log(session_record* session);

// Opens name as the session's log in the format (none may be open): true when it is open;
// else *refused says why a name that is no regular file or new one was refused (null when
// the file could not be opened at all).
bool log_open(session_record* session, const char* name, log_format format, bool append, const char** refused);
// "raw", "plain" or "html".
const char* log_format_word(log_format format);
// The start-up values of the switches above.
void reset_logs();
