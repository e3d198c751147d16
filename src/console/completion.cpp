#include "console/completion.h"

// Placeholder definitions: replaced by the real module.

std::vector<std::string> completion_words;
void load_completions() {}
void complete_input_line() {}
void reset_completions() {}
