#pragma once
// The common end of the client for #end and the quit handler.

// Tears down every session (each shows its death), clears the screen, writes the
// farewell lines (through show_line when through_output_area, else teletype), leaves
// full-screen mode, repeats the lines on the normal terminal and exits with status 0.
[[noreturn]] void exit_client(const char* const* farewell_lines, int line_count, bool through_output_area);
