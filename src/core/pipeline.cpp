#include "core/pipeline.h"

// Placeholder definitions: replaced by the real module.

void process_server_data(session_record* /*session*/) {}
void process_server_line(char* /*line*/, session_record* /*session*/) {}
void show_snoop(const char* /*text*/, session_record* /*session*/) {}
