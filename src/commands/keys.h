#pragma once
// #bind and #unbind: the key name checked, the bindings kept by keys/.
struct session_record;

session_record* cmd_bind(const char* arg, session_record* session);
session_record* cmd_unbind(const char* arg, session_record* session);
