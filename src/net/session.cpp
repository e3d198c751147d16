#include "net/session.h"

// Placeholder definitions: replaced by the real module.

session_record* session_list;
session_record* active_session;
session_record* open_session(const char* /*name*/, const char* /*address*/, session_record* /*current*/) { return nullptr; }
void cleanup(session_record* /*session*/) {}
session_record* activate_first_session() { return nullptr; }
void describe_session(session_record* /*session*/) {}
session_record* find_session(const char* /*name*/) { return nullptr; }
void reap_broken_sessions() {}
session_record* cmd_session(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_snoop(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
void reset_sessions() {}
