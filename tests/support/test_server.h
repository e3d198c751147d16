#pragma once
// A small game server on loopback for network tests: it listens on an ephemeral port,
// accepts clients, records every byte each client sends, sends scripted bytes and closes
// or resets a connection. It runs in the test's own thread and reads only when asked (so a
// client that sends a lot while the test does not read soon stalls). Every call waits at
// most the time it is given, never more than 2 s, so a test cannot hang on it.
//
//   test_server server;                        // listening on 127.0.0.1:server.port
//   ... open a session to "127.0.0.1 <port>" (connecting needs no accept) ...
//   ASSERT_EQ(server.accept_client(), 0);      // the first client has index 0
//   server.send("hello\r\n");
//   EXPECT_TRUE(server.wait_for("north\n\r"));
//   server.close_client();                     // the client reads 0
#include <functional>
#include <string>
#include <vector>

struct session_record;

// Longest wait any helper here allows.
constexpr int test_wait_max_ms = 2000;

struct test_server {
    int listen_fd = -1;
    int port = 0;                          // the ephemeral port, 0 when listening failed
    std::vector<int> clients;              // accepted sockets, -1 once closed
    std::vector<std::string> received;     // every byte each client sent, in order

    // Binds the numeric loopback address (127.0.0.1 or ::1) and port (0: an ephemeral
    // one) and listens (backlog as given); port stays 0 when that failed.
    explicit test_server(int backlog = 8, const char* address = "127.0.0.1", int wanted_port = 0);
    ~test_server();                        // closes everything still open
    test_server(const test_server&) = delete;
    test_server& operator=(const test_server&) = delete;

    // Accepts the next client within timeout_ms; its index, or -1.
    int accept_client(int timeout_ms = test_wait_max_ms);
    // Sends all bytes to a client; false when the send failed.
    bool send(const std::string& bytes, int client = 0);
    // Reads what the client sent so far (waiting up to timeout_ms for the first byte).
    const std::string& read_from(int client = 0, int timeout_ms = 0);
    // Reads until received[client] contains text or timeout_ms passes; true when it does.
    bool wait_for(const std::string& text, int client = 0, int timeout_ms = test_wait_max_ms);
    // Reads until the client closes its end; true when it did within timeout_ms.
    bool wait_for_close(int client = 0, int timeout_ms = test_wait_max_ms);
    // Closes the connection in order (the client reads 0).
    void close_client(int client = 0);
    // Resets the connection (SO_LINGER 0): the client's next send or read fails.
    void reset_client(int client = 0);
};

// A loopback port on which nothing listens (bound once, then closed).
int closed_loopback_port();

// Runs main_loop_pass() whenever a session socket is readable, until done() holds;
// gives up after max_passes passes or timeout_ms. True when done() held.
bool run_passes_until(const std::function<bool()>& done, int max_passes = 200,
                      int timeout_ms = test_wait_max_ms);
// Calls process_server_data(session) whenever its socket is readable until done() holds
// or the session is gone; gives up after max_reads reads or timeout_ms. True when done().
bool pump_session_until(session_record* session, const std::function<bool()>& done,
                        int max_reads = 200, int timeout_ms = test_wait_max_ms);
// Waits until the session's socket is readable (at most timeout_ms); true when it is.
bool wait_readable(session_record* session, int timeout_ms = test_wait_max_ms);
// Waits until at least count bytes are waiting on the session's socket (at most
// timeout_ms), so that one process_server_data call reads exactly what was sent.
bool wait_pending(session_record* session, int count, int timeout_ms = test_wait_max_ms);
// True while session is still in session_list.
bool session_alive(const session_record* session);
