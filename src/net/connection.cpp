#include "net/connection.h"

// Placeholder definitions: replaced by the real module.

int connect_to_server(const char* /*host*/, const char* /*port*/, session_record* /*session*/) { return 0; }
int receive_from_mud(char* /*buffer*/, session_record* /*session*/) { return 0; }
void write_to_mud(const char* /*line*/, session_record* /*session*/) {}
void send_to_mud(const char* /*bytes*/, std::size_t /*count*/, session_record* /*session*/) {}
void telnet_command_hook(unsigned char /*command*/, unsigned char /*first*/, unsigned char /*second*/, session_record* /*session*/) {}
