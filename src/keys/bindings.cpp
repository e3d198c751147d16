/*
 * Keeps one client-wide list of commands by key name and looks it up from a pressed key's bytes.
 * Binding and unbinding both recompute the terminal's keypad mode from the whole list, so a change
 * made straight through the list would leave that mode stale.
 */
#include "keys/bindings.h"

#include "session/interpreter.h"
#include "console/key_names.h"
#include "console/terminal.h"
#include "session/session.h"

static list_owner bindings;

listhead* key_bindings() {
    if (!bindings) bindings = list_new();
    return bindings.get();
}

// The keypad sends keys of its own only while one of them is bound; otherwise it types.
static void follow_keypad_mode() {
    bool keypad_bound = false;
    for (const list_entry* e = key_bindings()->next.get(); e != nullptr && !keypad_bound; e = e->next.get()) {
        std::string bytes;
        keypad_bound = key_bytes_of_name(e->key.c_str(), &bytes) && key_is_keypad(bytes);
    }
    terminal_keypad_application(keypad_bound);
}

void bind_key(const char* name, const char* commands) {
    listhead* list = key_bindings();
    // list_insert keeps equal keys side by side, so without this the old binding would stay behind
    // the new one.
    if (list_entry* old = list_find(list, name)) list_delete(list, old);
    list_insert(list, name, commands);
    follow_keypad_mode();
}

int unbind_matching(const char* pattern, const std::function<void(const list_entry&)>& on_delete) {
    int gone = list_delete_matching(key_bindings(), pattern, on_delete);
    follow_keypad_mode();
    return gone;
}

bool run_bound_key(const std::string& key) {
    const char* name = key_name_of_bytes(key);
    if (name == nullptr) return false;
    const list_entry* binding = list_find(key_bindings(), name);
    if (binding == nullptr) return false;
    // A copy: the commands may unbind the key.
    const std::string commands = binding->value;
    // The session run_commands returns becomes the active one.
    active_session = run_commands(commands.c_str(), active_session);
    return true;
}

void reset_bindings() {
    // Pointers from key_bindings() dangle after this; its next call makes an empty list.
    bindings.reset();
    terminal_keypad_application(false);
}
