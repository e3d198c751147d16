#pragma once
// Key names: the keys a player may bind, each with the bytes the backend hands over for it
// (an extended key as 224 and its scan code, a Ctrl key as its control byte). Enter,
// Backspace and the printable characters have no name: they cannot be bound.
#include <string>

#include "console/keys.h"

// The key bytes (one or two) of a key name, matched without regard to case ("f1", "Alt-X",
// "kp8", "PgUp"); false for a name that is no bindable key.
bool key_bytes_of_name(const char* name, std::string* bytes);
// The key's name as listings show it ("F1", "Alt-x", "KP8"), or null for bytes no name has.
const char* key_name_of_bytes(const std::string& bytes);
// True for a key of the keypad.
bool key_is_keypad(const std::string& bytes);
// What a key types when nothing is bound to it: a keypad key its character ("8", "+",
// Enter as "\r"), Alt with a letter Escape and the letter (the terminal cannot tell them
// apart); other keys are left as they are.
std::string key_as_typed(const std::string& bytes);
// The names for a message, a few lines of them ("F1-F12, Shift-F1-F12, ..."), null after the last.
const char* const* key_names_lines();
