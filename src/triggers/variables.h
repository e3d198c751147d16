/*
 * Both handlers take argument text and a session, and return a session pointer.
 */
#pragma once
// #variable and #unvariable.
struct session_record;

session_record* cmd_variable(const char* arg, session_record* session);
session_record* cmd_unvariable(const char* arg, session_record* session);
