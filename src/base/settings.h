#pragma once
// The process-wide switches every subsystem reads; their defaults are the start-up values.

// The six kinds of definition, in the order #message names them; each has its list and its
// switch for confirmation messages.
enum definition_kind { kind_alias, kind_action, kind_substitute, kind_antisub, kind_highlight, kind_variable };
constexpr int definition_kind_count = 6;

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
    int message_switches[definition_kind_count] = {1, 1, 1, 1, 1, 1};
    int verbose_read = 0;           // "-v": command files show their messages
    int ansi_on = 1;                // #ansi: escape codes give colour (0: every byte is a glyph)
    int word_wrap = 0;              // #wrap: lines break at the last blank before the edge
    int links_mode = 0;             // #links: 0 when the terminal is known to open them, 1 on, 2 off
};
extern global_settings settings;

// Restore every switch to its start-up value.
void reset_settings();
