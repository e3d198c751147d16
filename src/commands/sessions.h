#pragma once
// The session commands.
struct session_record;

// #session: lists the sessions, shows one, or opens a new one to an address.
session_record* cmd_session(const char* arg, session_record* session);
// #snoop [name]: shows a session's text while another is active, or stops.
session_record* cmd_snoop(const char* arg, session_record* session);
