#pragma once
// Shell commands for #system: run with no input, their output and errors handed over as
// they arrive, Ctrl-C stopping the command and not the client.
#include <cstddef>
#include <functional>

// Output beyond this many bytes is not shown, and the command is stopped.
constexpr std::size_t shell_output_cap_bytes = 256 * 1024;
// After Ctrl-C or the cap the command has this long to end before it is killed.
constexpr int shell_stop_grace_ms = 300;

enum class shell_end { finished, interrupted, capped, failed };

// Runs "/bin/sh -c command" in a process group of its own with standard input from
// /dev/null; every piece of its standard output and error goes to on_output. Returns once
// the shell has ended. A quit signal meanwhile stops the command and ends the client.
shell_end run_shell_command(const char* command, const std::function<void(const char*, std::size_t)>& on_output);
