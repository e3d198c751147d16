#pragma once
// Offering the client's own messages to a session's actions.
struct session_record;

// show_line, then the session's actions see the text (when a session is given).
void show_message(const char* text, session_record* session);
