// The per-session ring of moves sent to the server. The parser's send_command feeds it;
// the path commands show, shrink, walk back and save it.
#include "aids/path.h"

#include <array>
#include <cstring>
#include <string>

#include "base/text.h"
#include "session/session.h"

namespace {
struct direction {
    const char* word;
    char letter;
    char reverse;
};
// In the order the command word is tested against them.
constexpr direction directions[] = {
    {"north", 'n', 's'}, {"east", 'e', 'w'}, {"south", 's', 'n'},
    {"west", 'w', 'e'},  {"up", 'u', 'd'},   {"down", 'd', 'u'},
};
// The first bytes of the words that may record a move: those of the direction words, and
// the terminator of the empty word.
constexpr std::array<bool, 256> can_begin_a_move = [] {
    std::array<bool, 256> can{};
    can[0] = true;
    for (const direction& d : directions) can[static_cast<unsigned char>(d.word[0])] = true;
    return can;
}();
}  // namespace

std::string path_letters(const session_record* session) {
    std::string letters;
    for (int i = 0; i < session->path_count; ++i)
        letters += session->path_moves[(session->path_start + i) % path_ring_size];
    return letters;
}

void record_path_move(const char* command, session_record* session) {
    if (session == nullptr) return;
    // Most commands a trigger sends begin with a letter no direction word begins with.
    if (!can_begin_a_move[static_cast<unsigned char>(command[0])]) return;
    for (const direction& d : directions) {
        if (is_prefix_of(command, d.word)) {
            add_path_move(d.letter, session);
            return;
        }
    }
}

void add_path_move(char letter, session_record* session) {
    if (session == nullptr) return;
    // The slot after the newest move; in a full ring that is the oldest move's slot, which the
    // new letter takes over before the start moves past it.
    session->path_moves[(session->path_start + session->path_count) % path_ring_size] = letter;
    if (session->path_count < path_ring_size)
        ++session->path_count;
    else
        session->path_start = (session->path_start + 1) % path_ring_size;
}

char reverse_direction(char letter) {
    for (const direction& d : directions)
        if (d.letter == letter) return d.reverse;
    return ' ';
}


char path_take_newest(session_record* session) {
    if (session->path_count == 0) return '\0';
    --session->path_count;
    return session->path_moves[(session->path_start + session->path_count) % path_ring_size];
}

void path_clear(session_record* session) {
    session->path_start = 0;
    session->path_count = 0;
}
