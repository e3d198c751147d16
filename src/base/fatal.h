#pragma once
// The one way out for failures the client cannot continue from.

// What a fatal exit needs from the layers above it: the terminal restored before anything is
// written, and the socket layer's last error for the report. reset_process_state wires them.
void set_fatal_hooks(void (*restore_terminal)(), int (*last_socket_error)());
// Restores the terminal, writes the socket error, the message and errno to standard
// error ("\nsock_errno: %d\n" then "ERROR: %s (%d...") and exits with status 1.
[[noreturn]] void fatal_error(const char* message);
// Installed with std::set_new_handler: memory exhausted ends on the same path.
[[noreturn]] void out_of_memory();
// Restores the terminal, writes text to standard error as it is and exits with status 1
// (the list allocator's exits, which keep their own messages).
[[noreturn]] void fatal_exit_with(const char* text);
