#include "command/scan.h"

// Placeholder definitions: replaced by the real module.

const char* skip_spaces(const char* /*text*/) { return nullptr; }
bool is_prefix_of(const char* /*typed*/, const char* /*keyword*/) { return 0; }
const char* get_word(const char* /*src*/, char* /*dst*/) { return nullptr; }
const char* get_rest(const char* /*src*/, char* /*dst*/) { return nullptr; }
const char* get_command_text(const char* /*src*/, char* /*dst*/) { return nullptr; }
const char* take_braced_arg(const char* /*src*/, char* /*dst*/, int /*whole*/) { return nullptr; }
