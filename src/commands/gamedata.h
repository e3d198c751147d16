#pragma once
// The game-data commands (#gmcp, #msdp, #mssp, #status) and what the client does with a
// game-data event of a server's stream: store it, answer it, and run the hooks it fires.
struct session_record;
struct telnet_event;

// Takes one game-data event of the session's stream, at its place among the lines.
void gamedata_take_event(session_record* session, const telnet_event& event);

session_record* cmd_gmcp(const char* arg, session_record* session);
session_record* cmd_msdp(const char* arg, session_record* session);
session_record* cmd_mssp(const char* arg, session_record* session);
// #status {row} {text} sets a row of the status area, #status {row} removes it, #status lists.
session_record* cmd_status(const char* arg, session_record* session);
// Draws the status area's rows again when a value they may show has changed since they were
// drawn (the main loop calls it before the screen goes out, so at most once a flush).
void status_area_refresh();
// Shows the status line's text and each status row's, filled in, as lines ("Status line: ...",
// "Status row 1: ..."): #status read, and Ctrl-T in line mode.
void status_read();
// Forgets what was drawn, so the next refresh draws every row.
void reset_status_drawing();
