#pragma once
// Switches of how the output area shows the game's text.
struct session_record;

// #wrap [on|off]: lines break at the last blank before the edge instead of at the edge.
session_record* cmd_wrap(const char* arg, session_record* session);
