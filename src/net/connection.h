#pragma once
// The client's contact with game servers: connect, read one block, send a line.
#include <cstddef>
struct session_record;

// Bytes requested by one read.
constexpr int recv_chunk = 512;
// A connection attempt is given up after this long ("#CONNECTION TIMED OUT.").
constexpr int connect_timeout_ms = 15000;

// The connected socket, or 0 on failure (after its message).
int connect_to_server(const char* host, const char* port, session_record* session);
// One read of at most recv_chunk bytes into buffer (text_cap), telnet commands removed;
// returns the bytes received, 0 when the server closed or the read failed.
int receive_from_mud(char* buffer, session_record* session);
// Sends line + "\n\r".
void write_to_mud(const char* line, session_record* session);
// Sends exactly count bytes.
void send_to_mud(const char* bytes, std::size_t count, session_record* session);
// Every telnet command removed from incoming text; nothing is answered.
void telnet_command_hook(unsigned char command, unsigned char first, unsigned char second, session_record* session);
