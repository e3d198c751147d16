// The per-session ring of moves sent to the server, and the commands that show, shrink,
// walk back and save it. The parser's send_command feeds the ring; the alias module keeps
// what #savepath defines.
#include "aids/path.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "command/scan.h"
#include "base/settings.h"
#include "base/text.h"
#include "files/log.h"
#include "net/connection.h"
#include "net/session.h"
#include "triggers/definitions.h"
#include "triggers/messages.h"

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

static const char no_path_message[] = "#NO SESSION ACTIVE => NO PATH!";

// The last argument of a command, braces removed; as large as the text it came from.
static std::string take_last_arg(const char* arg) {
    std::vector<char> buffer(std::strlen(arg) + 1);
    take_braced_arg(arg, buffer.data(), 1);
    return std::string(buffer.data());
}

// The recorded letters, oldest first.
static std::string path_letters(const session_record* session) {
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

session_record* cmd_path(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message(no_path_message, nullptr);
        return session;
    }
    char text[text_cap];
    format_text(text, sizeof text, "#PATH YOU WENT:%s", path_letters(session).c_str());
    show_message(text, session);
    return session;
}

session_record* cmd_unpath(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message(no_path_message, nullptr);
        return session;
    }
    if (session->path_count > 0) {
        --session->path_count;
        show_message("OK. FORGOT THAT MOVE.", session);
    }
    return session;
}

session_record* cmd_return(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message(no_path_message, nullptr);
        return session;
    }
    if (session->path_count == 0) return session;
    int newest = (session->path_start + session->path_count - 1) % path_ring_size;
    char back = reverse_direction(session->path_moves[newest]);
    --session->path_count;
    // Straight to the server: neither echoed nor recorded as a move of its own.
    const char logged[] = {back, '\n'};
    if (session->log_file) log_raw(session, logged, sizeof logged);
    const char sent[] = {back, '\n', '\r'};
    send_to_mud(sent, sizeof sent, session);
    return session;
}

session_record* cmd_mark(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message("NO SESSION ACTIVE => NO PATH!", nullptr);
        return session;
    }
    session->path_start = 0;
    session->path_count = 0;
    show_message("#OK. Path starts here.", session);
    return session;
}

session_record* cmd_map(const char* arg, session_record* session) {
    if (session == nullptr) {
        show_line("#Sorry, no session active=no path", nullptr);
        return session;
    }
    record_path_move(take_last_arg(arg).c_str(), session);
    return session;
}

session_record* cmd_savepath(const char* arg, session_record* session) {
    if (session == nullptr) {
        show_line("#No session active, so no path to save.", nullptr);
        return session;
    }
    std::string name = take_last_arg(arg);
    if (name.empty() || session->path_count == 0) {
        show_message("Error - Inproper arguments, or no path to save...", session);
        show_message("Usage: #savepath <alias_to_be>", session);
        return session;
    }
    if (name.size() > static_cast<std::size_t>(savepath_name_max_chars)) name.resize(savepath_name_max_chars);
    char text[text_cap];
    format_text(text, sizeof text, "Size:%d  Arg:%s\n\r", static_cast<int>(name.size()), name.c_str());
    show_line(text, nullptr);
    // The alias command gets "name {letters}", as if "#alias name {letters}" had been typed.
    char definition[text_cap];
    format_text(definition, sizeof definition, "%s {%s}", name.c_str(), path_letters(session).c_str());
    cmd_alias(definition, session);
    return session;
}
