#pragma once
// #reader: switching between the full screen and line mode for a screen reader.
struct session_record;

// Toggles reader mode ("#Reader mode is now ON." / "... OFF."); batch mode has no terminal
// to switch.
session_record* cmd_reader(const char* arg, session_record* session);
