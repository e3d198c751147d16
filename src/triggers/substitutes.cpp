#include "triggers/substitutes.h"
// Substitutes and gags (the replacement "." stores an empty value) and antisubstitutes,
// which keep a line away from every substitute. The pipeline decides when they run.

#include <cstring>

#include "expand/slots.h"
#include "expand/substitute.h"
#include "base/settings.h"
#include "base/text.h"
#include "lists/list.h"
#include "session/session.h"
#include "triggers/prefilter.h"

int is_antisubstituted(const char* line, session_record* session) {
    const listhead* list = session_definitions(kind_antisub, session);
    if (!list || !list->next) return 0;   // the usual case: no antisubstitute at all
    return prefilter_first_match(list, line, session) ? 1 : 0;
}

bool apply_substitutes(char* line, style_runs& runs, session_record* session) {
    const listhead* list = session_definitions(kind_substitute, session);
    std::size_t position = 0;
    // A replaced line keeps the style its text started in.
    text_style first{};
    bool replaced_any = false;
    while (const list_entry* entry = prefilter_next_match(list, line, session, &position)) {
        if (!replaced_any) first = style_at(runs, 0);
        // The captures of this match are in arg_slots (not in the line), so the whole line
        // can become the replacement in place.
        substitute_args_and_variables(entry->value.c_str(), line, session);
        replaced_any = true;
    }
    if (replaced_any) {
        runs.clear();
        style_push(runs, 0, first);
    }
    return replaced_any;
}

void apply_substitutes(char* line, session_record* session) {
    style_runs runs;
    apply_substitutes(line, runs, session);
}
