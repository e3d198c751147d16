#pragma once
// Switches of how the game's text is shown and logged.
struct session_record;

// #wrap [on|off]: lines break at the last blank before the edge instead of at the edge.
session_record* cmd_wrap(const char* arg, session_record* session);
// #logtime [on|off]: plain and html log lines begin with the time.
session_record* cmd_logtime(const char* arg, session_record* session);
