#pragma once
// Game data of a session: the GMCP messages, MSDP variables and MSSP values its server sent,
// kept as one tree per session and read by path ("gmcp.Char.Vitals.hp"). Parsing the
// subnegotiations and answering on agreement are here; what is shown, and the hooks that
// run on a change, are left to the callers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct session_record;
struct game_data;

// Deepest nesting a JSON body or an MSDP value may have; a deeper JSON body is kept as its
// text, a deeper MSDP value ends the reading of its subnegotiation.
constexpr int gamedata_depth_max = 64;
// Most distinct GMCP messages (and MSDP or MSSP names, and entries of one table or array) a
// session keeps; later new names are dropped.
constexpr std::size_t gamedata_names_max = 256;
// The most bytes of JSON one GMCP message's merged body may grow to: an update that would
// make it larger replaces it instead, so partial updates with ever new keys stay bounded.
constexpr std::size_t gamedata_body_max = 1024 * 1024;
// The most bytes of game data one session keeps (GMCP bodies as JSON, MSDP and MSSP values as
// sent): what would go past it is dropped and counted with the messages too long to keep.
constexpr std::size_t gamedata_bytes_max = 8 * 1024 * 1024;
// The longest GMCP message name kept; a longer one, or one of other characters than letters,
// digits, '.', '_' and '-', drops its message.
constexpr std::size_t gamedata_name_max = 128;
// The module list the client starts with: what a session asks for when GMCP is agreed,
// until #gmcp modules sets another.
extern const std::vector<std::string> gamedata_default_modules;

// One stored GMCP message, as listed by #gmcp.
struct gmcp_entry {
    std::string name;          // as the server last sent it
    std::string body;          // what ${gmcp.<name>} gives
};

// What storing one GMCP message did: views into the payload stored.
struct gmcp_stored {
    std::string_view name;     // the message name as sent ("" when the message was dropped)
    std::string_view body;     // its body text as sent
};

// The session's tree, made on first use.
game_data& gamedata_of(session_record* session);
// Stores one GMCP payload ("Package.Message <body>"): an object body merges into the stored
// one key by key, any other body replaces it; a body that is not JSON is kept as its text.
gmcp_stored gamedata_store_gmcp(game_data& data, std::string_view payload);
// Stores the variables of one MSDP payload; changed (when given) gets each variable whose
// value changed, with its new text.
void gamedata_store_msdp(game_data& data, std::string_view payload, std::vector<gmcp_entry>* changed);
// Stores the values of one MSSP payload (several values of a name make an array).
void gamedata_store_mssp(game_data& data, std::string_view payload);
// Counts a subnegotiation that was too long to keep (gamedata_skipped also counts what the
// byte budget dropped).
void gamedata_count_skipped(game_data& data);
std::size_t gamedata_skipped(const game_data& data);
// The text at path ("gmcp.Char.Vitals.hp", "msdp.ROOM.EXITS.n", "mssp.PLAYERS"): a string
// without quotes, a number as a number, true/false, an object or array as JSON; false (and
// text empty) when the path names nothing. Package names compare without letter case.
bool gamedata_lookup(const game_data* data, std::string_view path, std::string* text);
// The stored GMCP messages, MSDP variables or MSSP values in name order, each with its text.
std::vector<gmcp_entry> gamedata_gmcp_entries(const game_data& data);
std::vector<gmcp_entry> gamedata_msdp_entries(const game_data& data);
std::vector<gmcp_entry> gamedata_mssp_entries(const game_data& data);
// Changes whenever any session's stored data changes (a status row that shows it is redrawn).
unsigned long long gamedata_generation();

// The GMCP text "Core.Supports.Set [...]" for a module list.
std::string gamedata_supports_text(const std::vector<std::string>& modules);
// The MSDP request payload: VAR name, then VAL value for each value.
std::string gamedata_msdp_request(const char* name, const std::vector<std::string>& values);
// Answers the server's agreement to an option: for GMCP Core.Hello and Core.Supports.Set
// with the module list, for MSDP the request for the reportable variables.
void gamedata_on_agreed(session_record* session, unsigned char option);
// Sends one GMCP message text ("Package.Message <json>") as a subnegotiation.
void gamedata_send_gmcp(session_record* session, const std::string& text);
// The module list of the session, or the client's with none (a session that never had a copy
// asks for the client's). Setting a session's sends it to that session at once when GMCP is
// on; the client's is what new sessions copy.
const std::vector<std::string>& gamedata_modules(const session_record* session = nullptr);
void gamedata_set_modules(const std::vector<std::string>& modules, session_record* session = nullptr);
// The new session gets a copy of the client's module list; an ended one's is forgotten.
void gamedata_copy_common(const session_record* session);
void gamedata_end_session(std::uint64_t serial);
// Restore the start-up values of this module (the default module list).
void reset_gamedata();
