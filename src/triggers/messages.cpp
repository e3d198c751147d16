/*
 * Displays client text, then matches it against actions.
 */
#include "triggers/messages.h"

#include "session/output.h"
#include "triggers/actions.h"

// Showing first keeps the message above its actions' output.
void show_message(const char* text, session_record* session) {
    show_line(text, session);
    if (session != nullptr) trigger_actions(text, session);
}
