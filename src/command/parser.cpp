#include "command/parser.h"

// Placeholder definitions: replaced by the real module.

char arg_slots[10][text_cap];
session_record* run_input_line(const char* /*line*/, session_record* /*current*/) { return nullptr; }
void send_command(const char* /*command*/, const char* /*arguments*/, session_record* /*session*/) {}
void reset_parser() {}
