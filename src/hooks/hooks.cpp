#include "hooks/hooks.h"

#include <cstring>
#include <map>

#include "base/text.h"
#include "session/interpreter.h"
#include "expand/slots.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/actions.h"

namespace {
struct event_kind {
    const char* word;
    bool named;   // the event is "word name": which one the hook waits for
};
// Every kind of event; a new kind is a new row here (and a call of fire_hook where it happens).
const event_kind event_kinds[] = {
    {"connect", false},
    {"disconnect", false},
    {"prompt", false},
    {"gmcp", true},   // a GMCP message of that name, or below it ("gmcp Char" hears Char.Vitals)
    {"msdp", true},   // an MSDP variable whose value changed
};
}  // namespace

static std::map<std::uint64_t, list_owner> hook_lists;
static int hook_depth = 0;
static bool hook_chain_stopped = false;

bool hook_event_valid(const char* event) {
    for (const event_kind& kind : event_kinds) {
        std::size_t n = std::strlen(kind.word);
        if (std::strncmp(event, kind.word, n) != 0) continue;
        if (!kind.named) return event[n] == '\0';
        // One blank, then a name without blanks.
        const char* name = event + n + 1;
        return event[n] == ' ' && *name != '\0' && std::strpbrk(name, " \t") == nullptr;
    }
    return false;
}

const char* hook_event_words() { return "connect, disconnect, prompt, gmcp NAME, msdp NAME"; }

listhead* hooks_of(const session_record* session) {
    list_owner& list = hook_lists[session_serial(session)];
    if (!list) list = list_new();
    return list.get();
}

static void fire_owned_hook(std::uint64_t owner, session_record* session, const char* event,
                            std::initializer_list<const char*> args) {
    auto found = hook_lists.find(owner);
    if (found == hook_lists.end() || !found->second) return;
    const list_entry* hook = list_find(found->second.get(), event);
    if (hook == nullptr || hook_chain_stopped) return;
    if (hook_depth >= hook_nesting_max) {
        hook_chain_stopped = true;
        show_line("#HOOK NESTING TOO DEEP - STOPPED.", nullptr);
        return;
    }
    // The slots are lent to the hook: the line that set them off keeps its own.
    static char saved[hook_nesting_max][10][text_cap];
    std::memcpy(saved[hook_depth], arg_slots, sizeof arg_slots);
    int slot = 0;
    for (const char* arg : args) {
        if (slot == 10) break;
        copy_text(arg_slots[slot++], text_cap, arg);
    }
    for (; slot < 10; ++slot) arg_slots[slot][0] = '\0';
    char commands[text_cap];
    expand_server_commands(hook->value.c_str(), session, commands, nullptr);
    ++hook_depth;
    run_commands(commands, session);
    --hook_depth;
    std::memcpy(arg_slots, saved[hook_depth], sizeof arg_slots);
    if (hook_depth == 0) hook_chain_stopped = false;
}

void fire_hook(session_record* session, const char* event, std::initializer_list<const char*> args) {
    fire_owned_hook(session_serial(session), session, event, args);
}

void fire_ended_session_hook(std::uint64_t serial, const char* event, std::initializer_list<const char*> args) {
    if (serial != 0) fire_owned_hook(serial, nullptr, event, args);
}

void hooks_copy_common(const session_record* session) {
    if (session_serial(session) == 0) return;
    hook_lists[session_serial(session)] = list_copy(hooks_of(nullptr));
}

void hooks_end_session(std::uint64_t serial) {
    if (serial != 0) hook_lists.erase(serial);
}

void reset_hooks() {
    hook_lists.clear();
    hook_depth = 0;
    hook_chain_stopped = false;
}
