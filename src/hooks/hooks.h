#pragma once
// Hooks: commands a session runs when something happens to it. An event is named by its
// kind's word ("connect", "disconnect", "prompt"); a kind that needs a name of its own is
// named by its word, a blank and that name ("gmcp Char.Vitals"), so each new kind is one
// row of the kind table. Each session keeps its own hooks; a new one gets copies of the
// client's (those made with no session).
#include <cstdint>
#include <initializer_list>
#include "lists/list.h"
struct session_record;

// How deeply hooks may set off hooks from their own commands before the chain is stopped.
constexpr int hook_nesting_max = 16;

// True when event names a known kind, with the name of its own when the kind needs one
// (and none when it does not).
bool hook_event_valid(const char* event);
// The event words for a message: "connect, disconnect, prompt".
const char* hook_event_words();
// The session's hooks (the client's with no session): key the event, value the commands.
listhead* hooks_of(const session_record* session);
// Runs the session's hook of the event, if it has one, as a typed line with %0, %1, ...
// holding args (taken as text only, never as commands); the slots are as before after it.
void fire_hook(session_record* session, const char* event, std::initializer_list<const char*> args = {});
// As fire_hook for a session that has ended (known by its serial): the commands run with
// no session.
void fire_ended_session_hook(std::uint64_t serial, const char* event, std::initializer_list<const char*> args = {});
// The new session gets copies of the client's hooks.
void hooks_copy_common(const session_record* session);
// Forgets the hooks of the session with that serial.
void hooks_end_session(std::uint64_t serial);
// Every hook gone.
void reset_hooks();
