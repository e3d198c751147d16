// #path, #unpath, #return, #mark, #map and #savepath: the path commands, over the ring of
// moves that aids/path keeps; #savepath hands its alias to the alias command.
#include "commands/paths.h"

#include <cstring>
#include <string>
#include <vector>

#include "aids/path.h"
#include "base/text.h"
#include "command/arguments.h"
#include "command/scan.h"
#include "commands/definitions.h"
#include "files/log.h"
#include "net/connection.h"
#include "session/output.h"
#include "session/session.h"
#include "triggers/definitions.h"
#include "triggers/messages.h"

static const char no_path_message[] = "#NO SESSION ACTIVE => NO PATH!";

// The last argument of a command, braces removed; as large as the text it came from.
static std::string take_last_arg(const char* arg) {
    std::vector<char> buffer(std::strlen(arg) + 1);
    take_braced_arg(arg, buffer.data(), 1);
    return std::string(buffer.data());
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
    if (path_take_newest(session) != '\0') show_message("OK. FORGOT THAT MOVE.", session);
    return session;
}

session_record* cmd_return(const char* /*arg*/, session_record* session) {
    if (session == nullptr) {
        show_message(no_path_message, nullptr);
        return session;
    }
    char newest = path_take_newest(session);
    if (newest == '\0') return session;
    char back = reverse_direction(newest);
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
    path_clear(session);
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
