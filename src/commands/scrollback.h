#pragma once
// #scrollback and #search: how many rows the scrollback keeps, and finding a text in it.
struct session_record;

// #scrollback: with no argument says how many rows are kept; {rows} sets the most kept
// (0 turns the scrollback off and drops what it holds).
session_record* cmd_scrollback(const char* arg, session_record* session);
// #search {text}: shows the newest kept row holding the text in the scrolled-back view and
// marks it; the same text again goes on to older rows.
session_record* cmd_search(const char* arg, session_record* session);
// Forgets the last search.
void reset_scrollback_commands();
