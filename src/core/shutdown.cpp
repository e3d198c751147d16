#include "core/shutdown.h"

// Placeholder definitions: replaced by the real module.

[[noreturn]] void exit_client(const char* const* /*farewell_lines*/, int /*line_count*/, bool /*through_output_area*/) { for (;;) {} }
