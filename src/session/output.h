#pragma once
// Which session may show a text in the output area: the client's own (no session) and the
// active one's; a session that is not the active one shows nothing.
#include <cstddef>

#include "base/styled.h"

struct session_record;

// Shows text + "\n\r" when session is none or active and output_echo is 1.
void show_line(const char* text, session_record* session);
// As show_line, the text drawn in the styles of its runs (a server line).
void show_styled_line(const char* text, const style_runs& runs, session_record* session);
// As show_styled_line for a text of length bytes; the screen's mark of the line drawn (0:
// none), to draw it over later. printable: the text is known to be all printable ASCII.
unsigned long long show_styled_line_marked(const char* text, std::size_t length, const style_runs& runs,
                                           session_record* session, bool printable = false);
