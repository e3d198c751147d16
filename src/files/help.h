#pragma once
// #help: topics from "help.txt", paged every 25 lines with a key.
struct session_record;

session_record* cmd_help(const char* arg, session_record* session);
