#pragma once
// Switches of how the game's text is shown and logged.
struct session_record;

// #wrap [on|off]: lines break at the last blank before the edge instead of at the edge.
session_record* cmd_wrap(const char* arg, session_record* session);
// #links [on|off|auto]: OSC 8 links from the game go to the terminal as links (auto: when
// the terminal is known to open them).
session_record* cmd_links(const char* arg, session_record* session);
// #logtime [on|off]: plain and html log lines begin with the time.
session_record* cmd_logtime(const char* arg, session_record* session);
