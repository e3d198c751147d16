#pragma once
// #hook and #unhook: the event checked, the hooks kept by hooks/.
struct session_record;

session_record* cmd_hook(const char* arg, session_record* session);
session_record* cmd_unhook(const char* arg, session_record* session);
