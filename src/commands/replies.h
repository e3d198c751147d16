#pragma once
// What the handlers of the newer commands share: their replies, and the checks they make of
// an argument before they change anything.
struct session_record;

// Shows text as a client message (the session's actions see it) and redraws the status line.
void say(const char* text, session_record* session);
// True when every { of the text has its } (escaped ones aside).
bool braces_balanced(const char* text);
// True when the argument's braces match; else says "#THE BRACES DON'T MATCH - NOTHING
// CHANGED." and false.
bool braces_checked(const char* arg, session_record* session);
// The pattern an un-command deletes by (its one braced argument, into a text_cap buffer):
// false, when the braces do not match or it is empty, after saying so (ask_which for an
// empty one).
bool take_delete_pattern(const char* arg, char* pattern, const char* ask_which, session_record* session);
