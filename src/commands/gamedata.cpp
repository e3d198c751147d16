#include "commands/gamedata.h"

// The game-data commands: each scans its arguments and calls the game-data module, whose
// tree and wire forms are its own. The texts shown are cut to the screen's width.
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "command/scan.h"
#include "console/cells.h"
#include "console/screen.h"
#include "gamedata/gamedata.h"
#include "net/connection.h"
#include "net/session.h"
#include "net/telnet.h"
#include "triggers/messages.h"

void gamedata_take_event(session_record* session, const telnet_event& event) {
    switch (event.kind) {
    case telnet_event_kind::agreed: gamedata_on_agreed(session, event.option); return;
    case telnet_event_kind::skipped: gamedata_count_skipped(gamedata_of(session)); return;
    case telnet_event_kind::message: break;
    }
    game_data& data = gamedata_of(session);
    if (event.option == telopt_gmcp) {
        gamedata_store_gmcp(data, event.payload);
    } else if (event.option == telopt_msdp) {
        std::vector<std::string> changed;
        gamedata_store_msdp(data, event.payload, &changed);
    } else if (event.option == telopt_mssp) {
        gamedata_store_mssp(data, event.payload);
    }
}

static void say(const std::string& text, session_record* session) {
    show_line(text.c_str(), session);
}

// A listing row: the name, a blank and the text, cut to the screen's width.
static void show_entry(const gmcp_entry& entry, session_record* session) {
    std::string row = entry.name + " " + entry.body;
    for (char& c : row)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    std::size_t width = static_cast<std::size_t>(screen_cols());
    // A character takes at most four bytes: first a cut in bytes, then by columns.
    std::size_t cut = utf8_safe_cut(row.data(), row.size(), width * 4);
    while (cut > 0 && utf8_text_width(row.data(), cut) > static_cast<int>(width))
        cut = utf8_safe_cut(row.data(), cut, cut - 1);
    row.resize(cut);
    say(row, session);
}

static bool needs_session(session_record* session) {
    if (session) return true;
    show_line("#NO SESSION ACTIVE. USE THE #SESSION-COMMAND TO START ONE.", nullptr);
    return false;
}

// The first word of arg (in its braces or not) and where the rest begins.
static std::string first_word(const char* arg, const char** rest) { return take_arg(arg, 0, rest); }

static std::vector<std::string> split_modules(const std::string& text) {
    std::vector<std::string> list;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        std::size_t a = item.find_first_not_of(" \t");
        std::size_t b = item.find_last_not_of(" \t");
        if (a != std::string::npos) list.push_back(item.substr(a, b - a + 1));
        start = comma + 1;
    }
    return list;
}

static std::string join(const std::vector<std::string>& list, const char* between) {
    std::string text;
    for (const std::string& item : list) {
        if (!text.empty()) text += between;
        text += item;
    }
    return text;
}

static std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        std::size_t end = text.find_first_of(" \t", start);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

static bool option_on(const session_record* session, unsigned char option) {
    return session->telnet.server_on[option];
}

static bool needs_option(session_record* session, unsigned char option, const char* name) {
    if (option_on(session, option)) return true;
    char message[text_cap];
    format_text(message, sizeof message, "#%s IS OFF FOR SESSION '%s'.", name, session->name.c_str());
    show_line(message, session);
    return false;
}

session_record* cmd_gmcp(const char* arg, session_record* session) {
    const char* rest = nullptr;
    std::string word = first_word(arg, &rest);
    if (word.empty()) {
        if (!needs_session(session)) return session;
        char message[text_cap];
        format_text(message, sizeof message, "#GMCP IS %s FOR SESSION '%s'.", option_on(session, telopt_gmcp) ? "ON" : "OFF",
                    session->name.c_str());
        show_line(message, session);
        say("#GMCP MODULES: " + join(gamedata_modules(), ", "), session);
        const game_data& data = gamedata_of(session);
        if (gamedata_skipped(data) > 0)
            say("#GMCP MESSAGES TOO LONG TO KEEP: " + std::to_string(gamedata_skipped(data)), session);
        for (const gmcp_entry& entry : gamedata_gmcp_entries(data)) show_entry(entry, session);
        return session;
    }
    if (is_prefix_of(word.c_str(), "send")) {
        std::string text = take_arg(rest, 1);
        if (!needs_session(session) || !needs_option(session, telopt_gmcp, "GMCP")) return session;
        if (text.empty()) {
            show_line("#GMCP SEND WHAT? #gmcp send {Package.Message <json>}", session);
            return session;
        }
        gamedata_send_gmcp(session, text);
        return session;
    }
    if (is_prefix_of(word.c_str(), "modules")) {
        gamedata_set_modules(split_modules(take_arg(rest, 1)));
        say("#GMCP MODULES: " + join(gamedata_modules(), ", "), session);
        return session;
    }
    show_line("#GMCP: USE #gmcp, #gmcp send {Package.Message <json>} OR #gmcp modules {Name 1, ...}", session);
    return session;
}

session_record* cmd_msdp(const char* arg, session_record* session) {
    if (!needs_session(session)) return session;
    const char* rest = nullptr;
    std::string word = first_word(arg, &rest);
    if (word.empty()) {
        char message[text_cap];
        format_text(message, sizeof message, "#MSDP IS %s FOR SESSION '%s'.", option_on(session, telopt_msdp) ? "ON" : "OFF",
                    session->name.c_str());
        show_line(message, session);
        for (const gmcp_entry& entry : gamedata_msdp_entries(gamedata_of(session))) show_entry(entry, session);
        return session;
    }
    const char* request = nullptr;
    if (is_prefix_of(word.c_str(), "report")) request = "REPORT";
    else if (is_prefix_of(word.c_str(), "unreport")) request = "UNREPORT";
    else if (is_prefix_of(word.c_str(), "send")) request = "SEND";
    std::vector<std::string> names = split_words(take_arg(rest, 1));
    if (!request || names.empty()) {
        show_line("#MSDP: USE #msdp, #msdp report {NAME ...}, #msdp unreport {NAME ...} OR #msdp send {NAME ...}",
                  session);
        return session;
    }
    if (!needs_option(session, telopt_msdp, "MSDP")) return session;
    connection_send_subnegotiation(session, telopt_msdp, gamedata_msdp_request(request, names));
    return session;
}

session_record* cmd_mssp(const char* /*arg*/, session_record* session) {
    if (!needs_session(session)) return session;
    char message[text_cap];
    format_text(message, sizeof message, "#MSSP IS %s FOR SESSION '%s'.", option_on(session, telopt_mssp) ? "ON" : "OFF",
                session->name.c_str());
    show_line(message, session);
    for (const gmcp_entry& entry : gamedata_mssp_entries(gamedata_of(session))) show_entry(entry, session);
    return session;
}
