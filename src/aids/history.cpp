// The 15 typed lines a session remembers and the ! references that repeat them. Only the
// main loop's keyboard path calls expand_history; command files, actions and aliases never do.
#include "aids/history.h"

#include <cctype>
#include <cstring>

#include "base/text.h"
#include "session/session.h"

// Digits of "!N" beyond this value cannot name an entry; stop growing so the number never overflows.
constexpr long history_number_limit = 1000000;

void record_history(const char* line, session_record* session) {
    if (session == nullptr || line[0] == '\0') return;
    for (int i = history_size - 1; i > 0; --i) session->history[i] = std::move(session->history[i - 1]);
    session->history[0] = line;
}

// The entry that a reference after the "!" names, and where the text that follows it begins.
// Returns false when the reference names nothing. In the prefix form the prefix runs to the
// end of the line, so nothing follows the entry.
static bool find_reference(const char* ref, const session_record* session, const std::string** entry,
                           const char** tail) {
    const std::string* h = session->history;
    if (ref[0] == '!') {
        if (h[0].empty()) return false;
        *entry = &h[0];
        *tail = ref + 1;
        return true;
    }
    if (std::isdigit(static_cast<unsigned char>(ref[0]))) {
        long number = 0;
        const char* p = ref;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            if (number < history_number_limit) number = number * 10 + (*p - '0');
            ++p;
        }
        if (number >= history_size || h[number].empty()) return false;
        *entry = &h[number];
        *tail = p;
        return true;
    }
    // A prefix: the newest entry that begins with it replaces the whole line.
    std::size_t len = std::strlen(ref);
    for (int i = 0; i < history_size && !h[i].empty(); ++i) {
        if (h[i].compare(0, len, ref) == 0) {
            *entry = &h[i];
            *tail = ref + len;
            return true;
        }
    }
    return false;
}

void expand_history(char* line, session_record* session) {
    if (session == nullptr) return;
    const char* p = line;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '!') {
        const std::string* entry = nullptr;
        const char* tail = nullptr;
        if (find_reference(p + 1, session, &entry, &tail)) {
            char expanded[text_cap];
            copy_text(expanded, sizeof expanded, entry->c_str());
            append_text(expanded, sizeof expanded, tail);
            copy_text(line, text_cap, expanded);
        }
    }
    record_history(line, session);
}
