#pragma once
// How many definitions of each kind were made since the counters were last cleared;
// the command-file reader clears them and reports them.

struct definition_counters {
    int alias_count = 0;
    int action_count = 0;
    int antisub_count = 0;
    int substitute_count = 0;
    int variable_count = 0;
    int highlight_count = 0;
};
extern definition_counters counters;

// All six back to 0.
void reset_counters();
