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
