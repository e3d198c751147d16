#pragma once
// The fixture every client test starts from: all state reset, the headless backend empty,
// and helpers that read the screen grid row by row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct session_record;

struct client_test : ::testing::Test {
    void SetUp() override;
    void TearDown() override;
};

// Resets every subsystem and the headless backend (for tests without the fixture).
void reset_client();
// The rows of the output area (0 to 22) with trailing blanks stripped.
std::vector<std::string> output_rows();
// The non-empty output rows, top to bottom.
std::vector<std::string> shown_lines();
// Runs one typed line through the parser for the active session, as the main loop does.
void type_line(const std::string& line);
// Steps the sessions that are connecting, as the main loop's passes do, until none is
// (false when some still are after timeout_ms).
bool finish_connecting(int timeout_ms = 5000);
// Opens a session to host and port as #session does (its messages shown) and steps it until
// it is open or has failed: the open session, or null.
session_record* connect_session(const char* host, const char* port, const char* name = "probe");
// Sends what waits for room in the sessions' sockets until nothing waits (false after
// timeout_ms): the bytes a blocking send would have left on the wire.
bool finish_sends(int timeout_ms = 5000);
