#pragma once
// #after, #timer, #untimer and #promptwait: the arguments read and checked, the work
// done by timers/ and the session's prompt wait.
#include <chrono>
#include <string>
struct session_record;

// Reads decimal seconds ("0.3", "86400"; a point, never a comma) into milliseconds, any
// digits after the third decimal dropped; false when the text is no such number or the
// time lies outside timer_shortest to timer_longest.
bool parse_timer_seconds(const char* text, std::chrono::milliseconds* out);

session_record* cmd_after(const char* arg, session_record* session);
session_record* cmd_timer(const char* arg, session_record* session);
session_record* cmd_untimer(const char* arg, session_record* session);
session_record* cmd_promptwait(const char* arg, session_record* session);
