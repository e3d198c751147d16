#pragma once
// The definitions the pipeline and input-line targets start from: actions with captures
// and an anchor, substitutes, a gag, an antisubstitute, highlights, aliases and variables.

// Defines them in the lists of the session the lines run for (none: the common lists).
void fuzz_define_triggers();
