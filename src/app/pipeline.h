#pragma once
// Server text: read a block, log it, cut it into lines and prompts, run each through the
// trigger steps and show it; snooped sessions are shown raw with their name.
#include <cstddef>
#include <string>
#include <vector>

#include "base/styled.h"
#include "net/connection.h"

struct session_record;

// Handles one readable session, with one read of at most read_size bytes; may tear it down
// and change active_session.
void process_server_data(session_record* session, std::size_t read_size = recv_chunk);
// Handles the session's held unfinished line as a prompt (its wait is over); false when an
// action run for it ended the session.
bool process_held_prompt(session_record* session);
// Runs one line (plain UTF-8 in a text_cap buffer, rewritten in place, with its style runs)
// through actions, substitutes and highlights. With fired, an action whose key is in it
// does not fire, and the one that fires is added (a line shown in parts as a prompt).
void process_server_line(char* line, style_runs& runs, session_record* session,
                         std::vector<std::string>* fired = nullptr);
// The same for a line in the default style.
void process_server_line(char* line, session_record* session);
// Shows a block of a snooped session, each line prefixed with "name% ".
void show_snoop(const char* text, session_record* session);
