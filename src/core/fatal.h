#pragma once
// The one way out for failures the client cannot continue from.

// Restores the terminal, writes the socket error, the message and errno to standard
// error ("\nsock_errno: %d\n" then "ERROR: %s (%d...") and exits with status 1.
[[noreturn]] void fatal_error(const char* message);
// Installed with std::set_new_handler: memory exhausted ends on the same path.
[[noreturn]] void out_of_memory();
