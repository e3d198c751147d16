#pragma once
// The client's contact with game servers: connect, read one block, send a line.
#include <cstddef>
#include <functional>
struct session_record;

// Bytes requested by one read.
constexpr int recv_chunk = 512;
// A connection attempt is given up after this long ("#CONNECTION TIMED OUT.").
constexpr int connect_timeout_ms = 15000;
// A send that cannot finish within this long ends its session instead of stopping the client.
constexpr int send_timeout_ms = 10000;
// While connecting or sending, a pending quit signal is looked at this often.
constexpr int wait_slice_ms = 100;
// The time-outs in use (tests shorten them); reset_connection restores the constants above.
extern int connect_timeout_ms_setting;
extern int send_timeout_ms_setting;

// How a connection attempt ended.
enum class connect_status { connected, unknown_host, port_not_a_number, timed_out, failed };
struct connect_result {
    connect_status status = connect_status::failed;
    int socket = 0;  // the connected socket (never 0) when connected
    int error = 0;   // the errno of a failed attempt
};
// Looks the host up and reads the port; calls on_attempt (when given) just before it waits
// for the connection, which it gives up after connect_timeout_ms_setting.
connect_result connect_to_address(const char* host, const char* port, const std::function<void()>& on_attempt);
// One read of at most recv_chunk bytes into buffer (text_cap), telnet commands removed;
// returns the bytes received, 0 when the server closed or the read failed.
int receive_from_mud(char* buffer, session_record* session);
// As receive_from_mud; *kept is the number of bytes left in buffer (NULs included), and
// -1 means nothing was waiting after all (the session lives on; nothing was read).
int receive_from_mud_counted(char* buffer, session_record* session, int* kept);
// Sends line + "\n\r". A send that fails or times out marks the session broken (no more
// sends to it; reap_broken_sessions ends it).
void write_to_mud(const char* line, session_record* session);
// Sends exactly count bytes (a failure marks the session broken, as write_to_mud).
void send_to_mud(const char* bytes, std::size_t count, session_record* session);
// Every telnet command removed from incoming text; nothing is answered.
void telnet_command_hook(unsigned char command, unsigned char first, unsigned char second, session_record* session);
// Restore the start-up values of this module (the time-outs).
void reset_connection();
