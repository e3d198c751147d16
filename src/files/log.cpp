#include "files/log.h"

// Placeholder definitions: replaced by the real module.

int log_hide_sent_lines;

void log_received(session_record* /*session*/, const char* /*bytes*/, std::size_t /*count*/) {}
void log_sent_line(session_record* /*session*/, const char* /*line*/) {}
void log_raw(session_record* /*session*/, const char* /*bytes*/, std::size_t /*count*/) {}
session_record* cmd_log(const char* /*arg*/, session_record* /*session*/) { return nullptr; }
