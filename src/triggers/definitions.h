#pragma once
// #action, #alias and their "un" commands.
struct session_record;

session_record* cmd_action(const char* arg, session_record* session);
session_record* cmd_alias(const char* arg, session_record* session);
session_record* cmd_unaction(const char* arg, session_record* session);
session_record* cmd_unalias(const char* arg, session_record* session);
