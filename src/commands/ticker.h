#pragma once
// The tick counter's commands.
struct session_record;

// #tick: the seconds to the next tick, when the session's counter is on.
session_record* cmd_tick(const char* arg, session_record* session);
// #tickoff and #tickon: the session's counter off or on.
session_record* cmd_tickoff(const char* arg, session_record* session);
session_record* cmd_tickon(const char* arg, session_record* session);
// #tickset: ticks are counted from now.
session_record* cmd_tickset(const char* arg, session_record* session);
// #ticksize: a new tick length from the argument's leading digits, counted from now.
session_record* cmd_ticksize(const char* arg, session_record* session);
