/*
 * Takes the game data that arrives over telnet, has it stored, runs the hooks that hear it, and
 * gives the user commands to list it, ask for it and show it in the status rows. A telnet event
 * enters at gamedata_take_event, which stores the payload before any hook runs, so a hook's
 * commands find the new values. Hooks can change the lists or end the session, so events are
 * copied first and a session watch is checked between them. Both the hook lookup and the status
 * rows remember the generation counters they last saw, and skip their work while those stand
 * still.
 */
#include "commands/gamedata.h"

// The game-data commands: each scans its arguments and calls the game-data module, whose
// tree and wire forms are its own. The texts shown are cut to the screen's width.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "aids/status_area.h"
#include "base/text.h"
#include "base/utf8.h"
#include "command/arguments.h"
#include "command/scan.h"
#include "expand/substitute.h"
#include "console/cells.h"
#include "console/screen.h"
#include "gamedata/gamedata.h"
#include "hooks/hooks.h"
#include "lists/list.h"
#include "net/connection.h"
#include "session/output.h"
#include "session/session.h"
#include "net/telnet.h"

// Both texts must hold at least n bytes; hook_hears checks the length before it calls. The casts
// matter because tolower is undefined for a negative char.
static bool same_letters(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// How a hook's name is held against a message's: GMCP packages ("gmcp Char" hears Char and
// Char.Vitals, without letter case), or an MSDP variable's whole name as sent.
enum class hook_names { packages, exact };

// event is the hook's key, the kind, one blank and the wanted name. For "gmcp Char", k is 4 and n
// is 9 - 4 - 1 = 4, so the wanted name is "Char". It hears "char" and "Char.Vitals", whose name[4]
// is a dot, but not "Character", whose name[4] is a letter.
static bool hook_hears(const std::string& event, const char* kind, hook_names rule, std::string_view name) {
    std::size_t k = std::strlen(kind);
    // A key with nothing after the blank, such as "gmcp ", is refused here; otherwise n would be 0
    // and the wanted name empty.
    if (event.compare(0, k, kind) != 0 || event.size() <= k + 1 || event[k] != ' ') return false;
    const char* wanted = event.c_str() + k + 1;
    std::size_t n = event.size() - k - 1;
    if (rule == hook_names::exact) return name == std::string_view(wanted, n);
    return name.size() >= n && same_letters(name.data(), wanted, n) && (name.size() == n || name[n] == '.');
}

namespace {
// The session last found with no hook of a kind at all, and the lists as they were then: a
// flood of messages looks through the hooks again only once some list changed (a hook can
// only come by a change, which moves list_generation on).
struct no_hooks_seen {
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    bool valid = false;
};
// The index is the hook_names value itself, so the order of that enum and of these two entries
// must agree. Each entry remembers one session only: a second session without hooks takes its
// place.
no_hooks_seen no_hooks[2];   // by hook_names: gmcp, msdp
}  // namespace

// False when the session is known to have no hook of the kind (checked where it is called,
// before anything of the hooks' own is set up).
[[gnu::always_inline]] static inline bool hooks_may_hear(const session_record* session, hook_names rule) {
    // All three must hold for a sure no. A true result only means that the hooks have to be looked
    // through.
    const no_hooks_seen& none = no_hooks[static_cast<int>(rule)];
    return !(none.valid && none.serial == session_serial(session) && none.generation == list_generation);
}

// Runs the session's hooks that hear the message, each with %0 the name and %1 the text. The
// events are gathered first: a hook's commands may change the hooks.
static void fire_gamedata_hooks(session_record* session, const char* kind, hook_names rule, std::string_view name_seen,
                                std::string_view text_seen) {
    if (!hooks_may_hear(session, rule)) return;
    // A reference, so that the finding below is kept for the next message.
    no_hooks_seen& none = no_hooks[static_cast<int>(rule)];
    std::vector<std::string> events;
    bool any_of_kind = false;
    const std::size_t k = std::strlen(kind);
    for (const list_entry* e = hooks_of(session)->next.get(); e != nullptr; e = e->next.get()) {
        // This asks less than hook_hears: a hook for another name of the same kind hears nothing
        // now but may hear the next message, so it must keep the session from being noted as
        // having none.
        any_of_kind = any_of_kind || (e->key.compare(0, k, kind) == 0 && e->key.size() > k && e->key[k] == ' ');
        if (hook_hears(e->key, kind, rule, name_seen)) events.push_back(e->key);
    }
    // Noted with the generation at this moment; a hook added later moves list_generation on and
    // makes the note stale without anyone clearing it.
    if (!any_of_kind) none = {session_serial(session), list_generation, true};
    if (events.empty()) return;   // the usual message: no hook hears it
    // Copies, because fire_hook takes terminated texts, which a string_view does not promise, and
    // because the views may point at stored data that a hook's commands can change.
    const std::string name(name_seen), text(text_seen);
    session_watch watch;
    session_watch_begin(watch, session);
    for (const std::string& event : events) {
        // An earlier hook may have ended the session, and the pointer must not be used after that.
        if (watch.gone) break;
        fire_hook(session, event.c_str(), {name.c_str(), text.c_str()});
    }
    session_watch_end(watch);
}

// Agreements and skipped messages are dealt with at once; only a whole message goes on to be
// stored by its option. A message of an option not named below is dropped without a word.
void gamedata_take_event(session_record* session, const telnet_event& event) {
    switch (event.kind) {
    case telnet_event_kind::agreed: gamedata_on_agreed(session, event.option); return;
    case telnet_event_kind::skipped: gamedata_count_skipped(gamedata_of(session)); return;
    case telnet_event_kind::message: break;
    }
    game_data& data = gamedata_of(session);
    if (event.option == telopt_gmcp) {
        gmcp_stored stored = gamedata_store_gmcp(data, event.payload);
        // A message without a name fires nothing. The hook check is made here as well so that a
        // session without hooks is spared the call.
        if (!stored.name.empty() && hooks_may_hear(session, hook_names::packages))
            fire_gamedata_hooks(session, "gmcp", hook_names::packages, stored.name, stored.body);
    } else if (event.option == telopt_msdp) {
        // One MSDP payload can change several variables, and each fires its own hooks. They are
        // gathered first, so the loop does not depend on the store that those hooks might change.
        std::vector<gmcp_entry> changed;
        gamedata_store_msdp(data, event.payload, &changed);
        // fire_gamedata_hooks has a watch of its own, but that ends with each call. This outer one
        // carries the news that the session is gone to the next variable.
        session_watch watch;
        session_watch_begin(watch, session);
        for (const gmcp_entry& variable : changed) {
            if (watch.gone) break;
            fire_gamedata_hooks(session, "msdp", hook_names::exact, variable.name, variable.body);
        }
        session_watch_end(watch);
    } else if (event.option == telopt_mssp) {
        // MSSP values are only kept for #mssp to list; no hook hears them.
        gamedata_store_mssp(data, event.payload);
    }
}

static void say(const std::string& text, session_record* session) {
    show_line(text.c_str(), session);
}

// A listing row: the name, a blank and the text, cut to the screen's width.
static void show_entry(const gmcp_entry& entry, session_record* session) {
    std::string row = entry.name + " " + entry.body;
    // Line breaks, tabs and escapes in what the server sent would break the row or act on the
    // terminal, so each becomes a blank. The bytes of longer UTF-8 characters are all 0x80 or
    // above and stay as they are.
    for (char& c : row)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    std::size_t width = static_cast<std::size_t>(screen_cols());
    // A character takes at most four bytes: first a cut in bytes, then by columns.
    std::size_t cut = utf8_safe_cut(row.data(), row.size(), width * 4);
    // With 80 columns the first cut leaves at most 320 bytes. Plain letters would still fill 320
    // columns, so the loop drops one character at a time until 80 remain; wide characters get
    // there with fewer.
    while (cut > 0 && utf8_text_width(row.data(), cut) > static_cast<int>(width))
        cut = utf8_safe_cut(row.data(), cut, cut - 1);
    row.resize(cut);
    say(row, session);
}

// Callers return at once on false, since what follows reads through the session pointer.
static bool needs_session(session_record* session) {
    if (session) return true;
    show_line("#NO SESSION ACTIVE. USE THE #SESSION-COMMAND TO START ONE.", nullptr);
    return false;
}

// The first word of arg (in its braces or not) and where the rest begins.
static std::string first_word(const char* arg, const char** rest) { return take_arg(arg, 0, rest); }

// Splits at commas only, so a name keeps its inner blanks: "Char 1, ,Room 1" gives "Char 1" and
// "Room 1", the blank item being dropped. An empty text gives an empty list.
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
        // At the last item comma is text.size(), so start becomes one more than the size and ends
        // the loop.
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

// A run of blanks or tabs counts as one gap: "HEALTH  MANA" gives two words, and blanks at either
// end give none.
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

// The session must not be null; the commands call needs_session first.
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

// The session is asked for inside the branches that need one, not at the top, because the modules
// form also goes through with none.
session_record* cmd_gmcp(const char* arg, session_record* session) {
    const char* rest = nullptr;
    std::string word = first_word(arg, &rest);
    if (word.empty()) {
        if (!needs_session(session)) return session;
        char message[text_cap];
        format_text(message, sizeof message, "#GMCP IS %s FOR SESSION '%s'.", option_on(session, telopt_gmcp) ? "ON" : "OFF",
                    session->name.c_str());
        show_line(message, session);
        say("#GMCP MODULES: " + join(gamedata_modules(session), ", "), session);
        const game_data& data = gamedata_of(session);
        // The count is shown only when some message was skipped, so the usual listing stays short.
        if (gamedata_skipped(data) > 0)
            say("#GMCP MESSAGES TOO LONG TO KEEP: " + std::to_string(gamedata_skipped(data)), session);
        for (const gmcp_entry& entry : gamedata_gmcp_entries(data)) show_entry(entry, session);
        return session;
    }
    // The word may be shortened, as in "#gmcp s". An empty word never gets here, having been taken
    // as a request for the listing above.
    if (is_prefix_of(word.c_str(), "send")) {
        std::string text = take_arg(rest, 1);
        // The order counts: needs_option reads the session's telnet state and may only run once a
        // session is known to exist.
        if (!needs_session(session) || !needs_option(session, telopt_gmcp, "GMCP")) return session;
        if (text.empty()) {
            show_line("#GMCP SEND WHAT? #gmcp send {Package.Message <json>}", session);
            return session;
        }
        gamedata_send_gmcp(session, text);
        return session;
    }
    if (is_prefix_of(word.c_str(), "modules")) {
        gamedata_set_modules(split_modules(take_arg(rest, 1)), session);
        // The modules are read back instead of echoing the argument, so the user sees the list now
        // in force.
        say("#GMCP MODULES: " + join(gamedata_modules(session), ", "), session);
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
    // Stays null for a word that is none of the three, which then shares the usage line with a
    // request that names no variables.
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
    // Checked after the usage line, so a mistyped command is explained even while MSDP is off.
    if (!needs_option(session, telopt_msdp, "MSDP")) return session;
    // All the names travel in one request: "#msdp report {HEALTH MANA}" sends a single REPORT for
    // both.
    connection_send_subnegotiation(session, telopt_msdp, gamedata_msdp_request(request, names));
    return session;
}

// The entries are listed whether the option is on or off; the first line tells which.
session_record* cmd_mssp(const char* /*arg*/, session_record* session) {
    if (!needs_session(session)) return session;
    char message[text_cap];
    format_text(message, sizeof message, "#MSSP IS %s FOR SESSION '%s'.", option_on(session, telopt_mssp) ? "ON" : "OFF",
                session->name.c_str());
    show_line(message, session);
    for (const gmcp_entry& entry : gamedata_mssp_entries(gamedata_of(session))) show_entry(entry, session);
    return session;
}

namespace {
// What the status area showed when it was last drawn, and the inputs it was drawn from.
struct status_drawing {
    // False until the first drawing and after a reset; the other fields mean nothing until it is
    // true.
    bool valid = false;
    unsigned long long data_generation = 0;
    std::uint64_t lists = 0;
    std::uint64_t session = 0;
    int cols = 0, rows = 0, height = 0;
    // The rows as drawn, with their variables filled in, so that a changed value counts as a
    // change even when the row's own text is the same.
    std::string shown[status_area_max_rows];
};
status_drawing drawing;
}  // namespace

// With valid false again, the next refresh trusts nothing it remembers and draws every row.
void reset_status_drawing() { drawing = status_drawing{}; }

void status_area_refresh() {
    int height = status_area_height();
    // A row may show game data, variables or the session's name: any change of them draws again.
    bool same = drawing.valid && drawing.data_generation == gamedata_generation() &&
                drawing.lists == list_generation && drawing.session == session_serial(active_session) &&
                drawing.cols == screen_cols() && drawing.rows == screen_rows() && drawing.height == height;
    if (same) return;
    // Must be worked out before the fields below are overwritten, or it would compare the new
    // sizes with themselves. When the layout changed, the rows are drawn again even if their texts
    // did not.
    bool laid_out = drawing.valid && drawing.cols == screen_cols() && drawing.rows == screen_rows() &&
                    drawing.height == height;
    drawing.valid = true;
    drawing.data_generation = gamedata_generation();
    drawing.lists = list_generation;
    drawing.session = session_serial(active_session);
    drawing.cols = screen_cols();
    drawing.rows = screen_rows();
    drawing.height = height;
    char text[text_cap];
    for (int i = 0; i < height; ++i) {
        // status_area_text counts rows from 1, while shown and the screen count from 0.
        substitute_variables(status_area_text(i + 1).c_str(), text, active_session);
        // Any change of a list leads here, but only rows whose text differs are drawn. If $hp goes
        // from 90 to 85, the row that shows it is written and the others are left alone.
        if (laid_out && drawing.shown[i] == text) continue;
        drawing.shown[i] = text;
        screen_draw_area_row(i, text);
    }
}

// Puts the status line and the rows into the output as ordinary lines, with the variables filled
// in from the active session just as in the drawn rows.
void status_read() {
    char message[text_cap];
    format_text(message, sizeof message, "Status line: %s", screen.status_text[0] != '\0' ? screen.status_text : "empty");
    show_line(message, nullptr);
    char text[text_cap];
    for (int row = 1; row <= status_area_height(); ++row) {
        // The height reaches to the highest row set, so there may be empty rows below that number;
        // they are passed over.
        if (status_area_text(row).empty()) continue;
        substitute_variables(status_area_text(row).c_str(), text, active_session);
        format_text(message, sizeof message, "Status row %d: %s", row, text);
        show_line(message, nullptr);
    }
}

// The area takes the rows up to the highest one set; the servers hear the output area's new size.
static void lay_out_status_area() {
    int before = screen.area_rows;
    screen_set_area_rows(status_area_height());
    // Servers are told only when the number of rows really changed, so a new text in a row already
    // shown sends nothing. Every session is told, not just the active one, since they share the
    // screen.
    if (screen.area_rows != before)
        for (session_record* s = session_list; s != nullptr; s = s->next) connection_send_window_size(s);
    status_area_refresh();
}

// Takes exactly one digit: "0" and "12" are both refused, and row is then left as it was.
// Comparing characters this way holds as long as status_area_max_rows is at most 9.
static bool read_status_row(const std::string& word, int* row) {
    if (word.size() != 1 || word[0] < '1' || word[0] > '0' + status_area_max_rows) return false;
    *row = word[0] - '0';
    return true;
}

session_record* cmd_status(const char* arg, session_record* session) {
    const char* rest = nullptr;
    std::string word = first_word(arg, &rest);
    char message[text_cap];
    if (word.empty()) {
        if (status_area_height() == 0) {
            show_line("#NO STATUS ROWS ARE SET.", session);
            return session;
        }
        show_line("#THESE STATUS ROWS HAVE BEEN SET:", session);
        for (int row = 1; row <= status_area_max_rows; ++row) {
            if (status_area_text(row).empty()) continue;
            format_text(message, sizeof message, "{%d}={%s}", row, status_area_text(row).c_str());
            show_line(message, session);
        }
        return session;
    }
    // Compared as a whole word, unlike the words of #gmcp and #msdp, and before the number check,
    // which would refuse it.
    if (word == "read") {
        status_read();
        return session;
    }
    int row = 0;
    if (!read_status_row(word, &row)) {
        show_line("#THE STATUS ROWS ARE 1 TO 4.", session);
        return session;
    }
    std::string text = take_arg(rest, 1);
    // The cut falls between characters, so no half of a UTF-8 character is stored, and the
    // confirmation below shows the text as it was cut.
    if (text.size() > line_max_chars) text.resize(utf8_safe_cut(text.data(), text.size(), line_max_chars));
    // The row is set before the layout, which takes its height from the rows. With rows 1 and 3
    // set the area is three high; an empty text for row 3 removes it and brings the height down to
    // 1.
    status_area_set(row, text);
    lay_out_status_area();
    if (text.empty()) format_text(message, sizeof message, "#Ok. status row {%d} is removed.", row);
    else format_text(message, sizeof message, "#Ok. status row {%d} now shows {%s}.", row, text.c_str());
    show_line(message, session);
    return session;
}
