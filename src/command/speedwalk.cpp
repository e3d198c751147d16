#include "command/speedwalk.h"

// Placeholder definitions: replaced by the real module.

bool is_walk_string(const char* /*word*/) { return 0; }
void walk_directions(const char* /*word*/, session_record* /*session*/) {}
