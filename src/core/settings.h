#pragma once
// The process-wide switches every subsystem reads; their defaults are the start-up values.

// Kinds of confirmation message, in the order #message names them.
enum message_kind { msg_aliases, msg_actions, msg_substitutes, msg_antisubs, msg_highlights, msg_variables, message_kind_count };

struct global_settings {
    char command_char = '#';        // introduces a client command
    int input_echo = 1;             // typed characters are echoed (0 after a password prompt)
    int output_echo = 1;            // #echo: while 0 nothing is drawn in the output area
    int speedwalk_on = 1;           // #speedwalk
    int presub_on = 1;              // actions see the line after substitution
    int ignore_actions = 0;         // #ignore
    int subs_ignored = 0;           // #togglesubs
    int redraw_on = 0;              // #redraw
    int verbatim_mode = 0;          // #verbatim
    int message_switches[message_kind_count] = {1, 1, 1, 1, 1, 1};
    int verbose_read = 0;           // "-v": command files show their messages
    int ansi_on = 1;                // #ansi: escape codes give colour (0: every byte is a glyph)
};
extern global_settings settings;

// Restore every switch to its start-up value.
void reset_settings();
