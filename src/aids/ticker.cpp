#include "aids/ticker.h"

// Placeholder definitions: replaced by the real module.

ticker_state ticker;
session_record* cmd_tick(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_tickoff(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_tickon(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_tickset(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
session_record* cmd_ticksize(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
void reset_ticker() {}
