#pragma once
// Terminal key sequences read straight from the terminal (reader mode has no terminal
// library): the escape sequences of today's terminals for the arrows, Home, End, Page Up and
// Down, Insert, Delete and their Ctrl and Shift forms, F1-F12 with Shift, Ctrl or Alt, the
// keypad in application mode and Alt with a letter, turned into the editor's key codes.
#include <cstddef>
#include <string>

// Appends to keys the key bytes of the input (len bytes) and returns how many bytes were
// used. While more_may_come, a sequence that may still be unfinished (a lone Escape, too)
// is left for the next call; otherwise it counts as it stands. A sequence no key has
// becomes an unknown key; a sequence longer than key_sequence_max bytes is dropped whole.
std::size_t key_sequences_decode(const char* bytes, std::size_t len, bool more_may_come, std::string& keys);
// The longest sequence waited for.
constexpr std::size_t key_sequence_max = 16;
