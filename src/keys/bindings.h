#pragma once
// Key bindings: commands a key runs instead of what it does in the editor. One set for the
// client (keys are the terminal's, not a session's), kept by the keys' names.
#include <functional>
#include <string>
#include "lists/list.h"

// The bindings: key the key's name as console/keys names it, value the commands.
listhead* key_bindings();
// Binds the named key (a name console/keys knows, in its own spelling) to the commands,
// replacing what it ran before.
void bind_key(const char* name, const char* commands);
// Deletes the bindings whose key name matches the * pattern; on_delete sees each. How many went.
int unbind_matching(const char* pattern, const std::function<void(const list_entry&)>& on_delete);
// Runs the commands bound to the key (its bytes from the backend) for the active session,
// as a typed line runs but not kept in the history, and leaves the typed line as it is;
// false when nothing is bound to it.
bool run_bound_key(const std::string& key);
// No bindings (the keypad back in numeric mode).
void reset_bindings();
