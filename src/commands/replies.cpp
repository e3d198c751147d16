/*
 * Answers the player for command handlers and tests their arguments for matching braces. A failed
 * test is reported through say before false goes back.
 */
#include "commands/replies.h"

#include "base/text.h"
#include "command/arguments.h"
#include "console/screen.h"
#include "triggers/messages.h"

void say(const char* text, session_record* session) {
    show_message(text, session);
    redraw_status_line();
}

bool braces_balanced(const char* text) {
    int depth = 0;
    for (const char* p = text; *p; ++p) {
        // A backslash takes the next character with it, so \{ counts for nothing; one that ends
        // the text is left alone, or p would step past the NUL.
        if (*p == '\\' && p[1] != '\0') ++p;
        else if (*p == '{') ++depth;
        else if (*p == '}' && --depth < 0) return false;
    }
    return depth == 0;
}

bool braces_checked(const char* arg, session_record* session) {
    if (braces_balanced(arg)) return true;
    say("#THE BRACES DON'T MATCH - NOTHING CHANGED.", session);
    return false;
}

bool take_delete_pattern(const char* arg, char* pattern, const char* ask_which, session_record* session) {
    if (!braces_checked(arg, session)) return false;
    char text[text_cap];
    copy_text(text, sizeof text, arg);
    take_braced_arg(text, pattern, 1);
    if (pattern[0] != '\0') return true;
    say(ask_which, session);
    return false;
}
