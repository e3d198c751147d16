#include "gamedata/gamedata.h"

// The game-data tree of a session, in nlohmann::json values, which change in place as updates
// merge and write themselves out as JSON text. Bodies are parsed by simdjson, many times
// faster on the small messages games send every prompt, with its nesting limit and UTF-8
// check, into a document that is then copied into the tree. The build has no exceptions, so
// only calls that cannot throw are used: simdjson's error codes, nlohmann's dump with
// invalid UTF-8 replaced, find instead of at, and operator[] only on objects.
#define JSON_USE_IMPLICIT_CONVERSIONS 0
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>

#include "net/connection.h"
#include "session/session.h"
#include "net/telnet.h"

using json = nlohmann::json;

namespace {
// The MSDP and MSSP bytes.
constexpr char msdp_var = 1;
constexpr char msdp_val = 2;
constexpr char msdp_table_open = 3;
constexpr char msdp_table_close = 4;
constexpr char msdp_array_open = 5;
constexpr char msdp_array_close = 6;

struct gmcp_message {
    std::string name;      // as last sent
    json body;
    std::size_t size = 0;  // bytes of the body's JSON, at most: the bodies merged since last measured
    // Where the fields of the last flat update stand in body, in the order they came: the
    // next update mostly sends the same keys in the same order, and finds each there with
    // one comparison. Emptied whenever body is replaced (a merge only adds keys, so the
    // places stay valid).
    std::vector<json::object_t::iterator> places;
};
}  // namespace

struct game_data {
    std::map<std::string, gmcp_message, std::less<>> gmcp;  // by lower-case name
    // The message stored last (messages are never taken out): the same one again, as a
    // game sends its vitals every prompt, is found with one comparison.
    std::pair<const std::string, gmcp_message>* last_gmcp = nullptr;
    json msdp = json::object();
    json mssp = json::object();
    std::size_t skipped = 0;
    // Bytes kept, counted as the JSON of each GMCP body (at most) and the wire bytes of each
    // MSDP and MSSP value; gamedata_bytes_max bounds the sum.
    std::size_t bytes = 0;
    std::map<std::string, std::size_t> msdp_bytes, mssp_bytes;
};

// True when a value of now bytes may take the place of one of before bytes within the budget.
static bool within_budget(const game_data& data, std::size_t before, std::size_t now) {
    return data.bytes - before + now <= gamedata_bytes_max;
}

const std::vector<std::string> gamedata_default_modules = {"Char 1", "Char.Skills 1", "Char.Items 1", "Room 1",
                                                          "Comm.Channel 1"};

// The module lists by session serial; 0 is the client's.
static std::map<std::uint64_t, std::vector<std::string>> module_lists = {{0, gamedata_default_modules}};
static unsigned long long generation = 0;

game_data& gamedata_of(session_record* session) {
    if (!session->game) session->game = std::make_shared<game_data>();
    return *session->game;
}

// ASCII letter case only: names are ASCII words, and this takes no locale call a byte.
static char lower_letter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

static std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_letter(c);
    return out;
}

// Equal texts, compared a word at a time: message names and keys are short, and a call of
// memcmp costs more than the few words (the last word overlaps the one before it).
[[gnu::always_inline]] static inline bool same_text(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    auto word8 = [](const char* at) {
        std::uint64_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    auto word4 = [](const char* at) {
        std::uint32_t w;
        std::memcpy(&w, at, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (word8(p + i) != word8(q + i)) return false;
        return word8(p + n - 8) == word8(q + n - 8);
    }
    if (n >= 4) return word4(p) == word4(q) && word4(p + n - 4) == word4(q + n - 4);
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

static bool same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_letter(x) == lower_letter(y); });
}

// One parser for every body: it keeps its buffers, and nesting deeper than the limit is
// an error in it.
static simdjson::dom::parser& body_parser() {
    static simdjson::dom::parser parser(telnet_game_sb_keep);
    static bool sized = parser.allocate(4096, gamedata_depth_max) == simdjson::SUCCESS;
    (void)sized;   // a parser that could not get its buffers fails each parse: bodies stay text
    return parser;
}

// A parsed value as a tree value (its depth is bounded by the parser).
static json tree_value(simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::ARRAY: {
        json array = json::array();
        simdjson::dom::array items;
        if (element.get_array().get(items) == simdjson::SUCCESS)
            for (simdjson::dom::element item : items) array.push_back(tree_value(item));
        return array;
    }
    case element_type::OBJECT: {
        json object = json::object();
        simdjson::dom::object fields;
        if (element.get_object().get(fields) == simdjson::SUCCESS)
            for (simdjson::dom::key_value_pair field : fields) object[std::string(field.key)] = tree_value(field.value);
        return object;
    }
    case element_type::INT64: return json(element.get_int64().value_unsafe());
    case element_type::UINT64: return json(element.get_uint64().value_unsafe());
    case element_type::DOUBLE: return json(element.get_double().value_unsafe());
    case element_type::STRING: return json(std::string(element.get_string().value_unsafe()));
    case element_type::BOOL: return json(element.get_bool().value_unsafe());
    case element_type::NULL_VALUE: return json();
    }
    return json();
}

// Sets target to a parsed value; a number, truth value or text replacing one of its kind
// reuses the place (and a text its storage), as games send the same fields every prompt.
static void assign_value(json& target, simdjson::dom::element element) {
    using simdjson::dom::element_type;
    switch (element.type()) {
    case element_type::INT64: target = json(element.get_int64().value_unsafe()); return;
    case element_type::UINT64: target = json(element.get_uint64().value_unsafe()); return;
    case element_type::DOUBLE: target = json(element.get_double().value_unsafe()); return;
    case element_type::BOOL: target = json(element.get_bool().value_unsafe()); return;
    case element_type::STRING:
        if (target.is_string()) {
            target.get_ref<std::string&>().assign(element.get_string().value_unsafe());
            return;
        }
        break;
    default: break;
    }
    target = tree_value(element);
}

// Parses a body; false when it is not JSON (or nests deeper than the limit).
static bool parse_body(std::string_view body, simdjson::dom::element* element) {
    return body_parser().parse(body.data(), body.size()).get(*element) == simdjson::SUCCESS;
}

namespace {
// A field of a flat update: a key and a value of one of the four plain kinds, the part of
// the value its kind names set (left unset otherwise: a message holds up to 32 of them).
struct flat_field {
    const char* key;
    std::size_t key_size;
    json::value_t kind;      // number_integer, string, boolean or null
    std::int64_t number;
    const char* text;        // a string's text: printable ASCII, so as sent
    std::size_t text_size;
    bool truth;

    std::string_view key_text() const { return {key, key_size}; }
    std::string_view text_text() const { return {text, text_size}; }
};
// The most fields, and bytes, a flat update is read for; a longer one goes to the parser.
constexpr std::size_t flat_fields_max = 32;
constexpr std::size_t flat_body_max = 4096;

// Reads the one form of JSON most updates take, byte by byte: an object whose keys and
// string values are printable ASCII without escapes and whose other values are integers of
// at most 18 digits, true, false or null. Each of these reads the same in any JSON parser;
// whatever else comes (nesting, a fraction or exponent, an escape, any other byte, -0 or a
// leading zero) stops the reading, and the parser decides.
// The bytes a plain string holds as they are: printable ASCII but the quote and backslash.
constexpr std::array<bool, 256> plain_text_bytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c <= 0x7e; ++c) table[c] = c != '"' && c != '\\';
    return table;
}();

struct flat_reader {
    const char* at;
    const char* end;

    // The next byte that is not a blank, '\0' at the end (no token starts with it).
    [[gnu::always_inline]] char next() {
        for (; at < end; ++at) {
            char c = *at;
            // The four blanks are all at or below the space: one comparison for any other byte.
            if (static_cast<unsigned char>(c) > ' ' || (c != ' ' && c != '\t' && c != '\n' && c != '\r')) return c;
        }
        return '\0';
    }
    bool word(std::string_view w) {
        if (static_cast<std::size_t>(end - at) < w.size() || std::string_view(at, w.size()) != w) return false;
        at += w.size();
        return true;
    }
    // A string whose opening quote is at at.
    bool plain_string(const char** text, std::size_t* size) {
        const char* start = ++at;
        while (at < end && plain_text_bytes[static_cast<unsigned char>(*at)]) ++at;
        if (at == end || *at != '"') return false;
        *text = start;
        *size = static_cast<std::size_t>(at - start);
        ++at;
        return true;
    }
    bool integer(std::int64_t* value) {
        bool negative = *at == '-';
        if (negative) ++at;
        const char* start = at;
        std::uint64_t n = 0;   // wraps past 20 digits, which are refused below
        for (unsigned digit; at < end && (digit = static_cast<unsigned char>(*at) - 0x30u) < 10; ++at) n = n * 10 + digit;
        std::size_t digits = static_cast<std::size_t>(at - start);
        if (digits == 0 || digits > 18 || (*start == '0' && (digits > 1 || negative))) return false;
        *value = negative ? -static_cast<std::int64_t>(n) : static_cast<std::int64_t>(n);
        return true;
    }
    bool value(flat_field& field) {
        switch (next()) {
        case '"': field.kind = json::value_t::string; return plain_string(&field.text, &field.text_size);
        case 't': field.kind = json::value_t::boolean; field.truth = true; return word("true");
        case 'f': field.kind = json::value_t::boolean; field.truth = false; return word("false");
        case 'n': field.kind = json::value_t::null; return word("null");
        case '\0': return false;
        default: field.kind = json::value_t::number_integer; return integer(&field.number);
        }
    }
};
}  // namespace

// The fields of a flat update in the order sent; false for any other body.
static bool read_flat_update(std::string_view body, flat_field* fields, std::size_t* count) {
    *count = 0;
    if (body.size() > flat_body_max) return false;
    flat_reader r{body.data(), body.data() + body.size()};
    if (r.next() != '{') return false;
    ++r.at;
    if (r.next() == '}') {
        ++r.at;
    } else {
        for (;;) {
            if (*count == flat_fields_max) return false;
            flat_field& field = fields[(*count)++];
            if (r.next() != '"' || !r.plain_string(&field.key, &field.key_size)) return false;
            if (r.next() != ':') return false;
            ++r.at;
            if (!r.value(field)) return false;
            char c = r.next();
            if (c != '}' && c != ',') return false;
            ++r.at;
            if (c == '}') break;
        }
    }
    return r.next() == '\0' && r.at == r.end;
}

// Sets target to a flat field's value; a value of the same kind is changed in place.
[[gnu::always_inline]] static inline void assign_flat(json& target, const flat_field& field) {
    switch (field.kind) {
    case json::value_t::number_integer:
        if (target.is_number_integer()) target.get_ref<json::number_integer_t&>() = field.number;
        else target = json(field.number);
        return;
    case json::value_t::boolean:
        if (target.is_boolean()) target.get_ref<json::boolean_t&>() = field.truth;
        else target = json(field.truth);
        return;
    case json::value_t::string:
        if (target.is_string()) target.get_ref<std::string&>().assign(field.text_text());
        else target = json(std::string(field.text_text()));
        return;
    default: target = json(); return;
    }
}

// Merges a flat update into message's object body: each key found at its place of the last
// update, else looked up (and added while the body has room for more keys).
static void merge_flat(gmcp_message& message, const flat_field* fields, std::size_t count) {
    json::object_t& stored = message.body.get_ref<json::object_t&>();
    std::vector<json::object_t::iterator>& places = message.places;
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view key = fields[i].key_text();
        if (i < places.size() && same_text(places[i]->first, key)) {
            assign_flat(places[i]->second, fields[i]);
            continue;
        }
        auto place = stored.find(key);
        if (place == stored.end()) {
            if (stored.size() >= gamedata_names_max) continue;
            place = stored.emplace(std::string(key), json()).first;
        }
        if (i < places.size()) places[i] = place;
        else if (i == places.size()) places.push_back(place);
        assign_flat(place->second, fields[i]);
    }
}

static std::string value_text(const json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>();
    if (value.is_null()) return "";
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

static constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Message names are words of letters, digits, _ and - joined by dots; anything else is not
// a message a path could name. For each byte: the name's byte folded to lower case,
// name_end_mark for a blank (which ends the name), name_refused for any other.
constexpr unsigned char name_end_mark = 1;
constexpr unsigned char name_refused = 0;
static constexpr std::array<unsigned char, 256> name_bytes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')
            table[c] = static_cast<unsigned char>(c);
        else if (c >= 'A' && c <= 'Z')
            table[c] = static_cast<unsigned char>(c - 'A' + 'a');
        else if (is_blank(static_cast<char>(c)))
            table[c] = name_end_mark;
    }
    return table;
}();

// True when a body of more bytes can merge into the message without passing
// gamedata_body_max; the size kept is measured again only when the sum would pass it.
static bool fits_merged(game_data& data, gmcp_message& message, std::size_t more) {
    if (message.size + more <= gamedata_body_max) return true;
    std::size_t measured = message.body.dump(-1, ' ', false, json::error_handler_t::replace).size();
    data.bytes = data.bytes - message.size + measured;
    message.size = measured;
    return message.size + more <= gamedata_body_max;
}

gmcp_stored gamedata_store_gmcp(game_data& data, std::string_view payload) {
    // The name runs to the first blank (mostly a space, found first); it is checked and
    // folded in the same pass. One byte more than a name may have is looked at, to refuse it.
    char folded[gamedata_name_max + 1];
    const std::size_t limit = std::min(payload.size(), gamedata_name_max + 1);
    const void* space = std::memchr(payload.data(), ' ', limit);
    const std::size_t until = space ? static_cast<std::size_t>(static_cast<const char*>(space) - payload.data()) : limit;
    std::size_t name_end = 0;
    for (; name_end < until; ++name_end) {
        unsigned char c = name_bytes[static_cast<unsigned char>(payload[name_end])];
        if (c <= name_end_mark) {
            if (c == name_refused) return {};
            break;
        }
        folded[name_end] = static_cast<char>(c);
    }
    if (name_end == 0 || name_end > gamedata_name_max) return {};
    std::string_view name(payload.data(), name_end);
    std::string_view body = name_end < payload.size() ? std::string_view(payload.data() + name_end + 1, payload.size() - name_end - 1)
                                                      : std::string_view();
    std::string_view key(folded, name_end);
    if (!data.last_gmcp || !same_text(data.last_gmcp->first, key)) {
        auto found = data.gmcp.find(key);
        if (found == data.gmcp.end()) {
            if (data.gmcp.size() >= gamedata_names_max || !within_budget(data, 0, body.size())) {
                ++data.skipped;
                return {};
            }
            found = data.gmcp.emplace(std::string(key), gmcp_message{}).first;
        }
        data.last_gmcp = &*found;
    }
    gmcp_message& message = data.last_gmcp->second;
    // An update to an object is first read as a flat one; any other body is parsed.
    flat_field flat[flat_fields_max];
    std::size_t flat_count = 0;
    bool is_flat = message.body.is_object() && read_flat_update(body, flat, &flat_count);
    simdjson::dom::element element;
    bool json_body = is_flat || (!body.empty() && parse_body(body, &element));
    bool merging = json_body && (is_flat || element.is_object()) && message.body.is_object() &&
                   fits_merged(data, message, body.size());
    if (is_flat && !merging) {
        is_flat = false;   // it replaces what is there, built from the parsed document
        json_body = parse_body(body, &element);
    }
    std::size_t size = merging ? message.size + body.size() : body.size();
    if (!within_budget(data, message.size, size)) {
        ++data.skipped;
        return {};
    }
    data.bytes = data.bytes - message.size + size;
    message.size = size;
    if (!same_text(message.name, name)) message.name.assign(name);   // mostly the same name again
    if (!merging) message.places.clear();   // the body is replaced
    if (body.empty()) {
        message.body = json();
    } else if (!json_body) {
        message.body = json(std::string(body));   // not JSON: kept as its text
    } else if (merging && is_flat) {
        merge_flat(message, flat, flat_count);
    } else if (merging) {
        // Games send only what changed: the keys sent replace theirs, the others stay.
        // A key already there is found by its text and its value set in place.
        json::object_t& stored = message.body.get_ref<json::object_t&>();
        simdjson::dom::object fields;
        if (element.get_object().get(fields) == simdjson::SUCCESS)
            for (simdjson::dom::key_value_pair field : fields) {
                auto place = stored.find(field.key);
                if (place != stored.end())
                    assign_value(place->second, field.value);
                else if (stored.size() < gamedata_names_max)
                    stored.emplace(std::string(field.key), tree_value(field.value));
            }
    } else {
        message.body = tree_value(element);
    }
    ++generation;
    return {name, body};
}

// Keeps value under name in object (MSDP or MSSP) when the budget allows its span bytes;
// false when it did not (the value is dropped and counted).
static bool keep_value(game_data& data, json& object, std::map<std::string, std::size_t>& sizes,
                       const std::string& name, json value, std::size_t span) {
    auto known = sizes.find(name);
    std::size_t before = known == sizes.end() ? 0 : known->second;
    if ((known == sizes.end() && object.size() >= gamedata_names_max) || !within_budget(data, before, span)) {
        ++data.skipped;
        return false;
    }
    data.bytes = data.bytes - before + span;
    sizes[name] = span;
    object[name] = std::move(value);
    return true;
}

namespace {
// Reads MSDP bytes: VAR name VAL value..., where a value is plain bytes, a table of VAR/VAL
// pairs or an array of VALs. Every step takes at least one byte, and nesting deeper than
// gamedata_depth_max stops the reading.
struct msdp_reader {
    std::string_view bytes;
    std::size_t at = 0;
    bool failed = false;

    bool more() const { return !failed && at < bytes.size(); }
    char peek() const { return bytes[at]; }
    bool is_mark(char c) const { return c >= msdp_var && c <= msdp_array_close; }

    std::string plain() {
        std::size_t start = at;
        while (at < bytes.size() && !is_mark(bytes[at])) ++at;
        return std::string(bytes.substr(start, at - start));
    }
    // Goes past stray bytes to the next VAR and reads its name; *start is where the VAR
    // stood. False at the end.
    bool next_variable(std::string& name, std::size_t* start) {
        while (more() && peek() != msdp_var) ++at;
        if (!more()) return false;
        *start = at++;
        name = plain();
        return true;
    }
    // The VALs after a VAR: one value, several as an array, none as an empty text.
    json values(int depth) {
        json first;
        json list = json::array();
        int count = 0;
        while (more() && peek() == msdp_val) {
            ++at;
            json v = value(depth);
            if (count == 0) first = v;
            list.push_back(std::move(v));
            ++count;
        }
        if (count == 0) return json("");
        return count == 1 ? first : list;
    }
    json value(int depth) {
        if (!more()) return json("");
        char c = peek();
        if (c != msdp_table_open && c != msdp_array_open) return json(plain());
        if (depth >= gamedata_depth_max) {
            failed = true;
            return json("");
        }
        ++at;
        if (c == msdp_table_open) {
            json table = json::object();
            while (more() && peek() != msdp_table_close) {
                if (peek() != msdp_var) {
                    ++at;   // a stray byte
                    continue;
                }
                ++at;
                std::string name = plain();
                json v = values(depth + 1);
                if (table.size() < gamedata_names_max) table[name] = std::move(v);
            }
            if (more()) ++at;
            return table;
        }
        json array = json::array();
        while (more() && peek() != msdp_array_close) {
            if (peek() != msdp_val) {
                ++at;
                continue;
            }
            ++at;
            json v = value(depth + 1);
            if (array.size() < gamedata_names_max) array.push_back(std::move(v));
        }
        if (more()) ++at;
        return array;
    }
};
}  // namespace

void gamedata_store_msdp(game_data& data, std::string_view payload, std::vector<gmcp_entry>* changed) {
    msdp_reader reader{payload};
    std::string name;
    std::size_t start = 0;
    while (reader.next_variable(name, &start)) {
        json v = reader.values(0);
        if (reader.failed) break;
        auto found = data.msdp.find(name);
        if (found != data.msdp.end() && *found == v) continue;
        std::string text = changed ? value_text(v) : std::string();
        if (!keep_value(data, data.msdp, data.msdp_bytes, name, std::move(v), reader.at - start)) continue;
        if (changed) changed->push_back({name, std::move(text)});
        ++generation;
    }
}

void gamedata_store_mssp(game_data& data, std::string_view payload) {
    msdp_reader reader{payload};
    json received = json::object();
    std::map<std::string, std::size_t> spans;
    std::string name;
    std::size_t start = 0;
    while (reader.next_variable(name, &start)) {
        // MSSP values are plain: several VALs, or the same name again, make an array.
        json list = json::array();
        while (reader.more() && reader.peek() == msdp_val) {
            ++reader.at;
            list.push_back(reader.plain());
        }
        if (list.empty()) list.push_back("");
        auto found = received.find(name);
        if (found == received.end()) {
            if (received.size() < gamedata_names_max) received[name] = std::move(list);
            if (received.size() <= gamedata_names_max) spans[name] = reader.at - start;
        } else {
            for (auto& v : list) found->push_back(std::move(v));
            spans[name] += reader.at - start;
        }
    }
    for (auto& item : received.items()) {
        json& list = item.value();
        json v = list.size() == 1 ? list[0] : list;
        keep_value(data, data.mssp, data.mssp_bytes, item.key(), std::move(v), spans[item.key()]);
    }
    ++generation;
}

void gamedata_count_skipped(game_data& data) { ++data.skipped; }

std::size_t gamedata_skipped(const game_data& data) { return data.skipped; }

static std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = path.find('.', start);
        parts.push_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Walks from value down the parts: a key in an object, a number in an array (from 0).
static const json* walk(const json* value, const std::vector<std::string_view>& parts, std::size_t from) {
    for (std::size_t i = from; i < parts.size() && value; ++i) {
        std::string_view part = parts[i];
        if (value->is_object()) {
            auto found = value->find(std::string(part));
            value = found == value->end() ? nullptr : &*found;
        } else if (value->is_array() && !part.empty() && part.size() < 10 &&
                   std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::size_t index = 0;
            for (char c : part) index = index * 10 + static_cast<std::size_t>(c - '0');
            value = index < value->size() ? &(*value)[index] : nullptr;
        } else {
            value = nullptr;
        }
    }
    return value;
}

bool gamedata_lookup(const game_data* data, std::string_view path, std::string* text) {
    text->clear();
    if (!data) return false;
    std::vector<std::string_view> parts = split_path(path);
    const json* found = nullptr;
    if (same_word(parts[0], "gmcp")) {
        // The longest run of parts that names a message; the rest walks into its body.
        std::string name;
        std::vector<std::size_t> ends;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (i > 1) name += '.';
            name += lower(parts[i]);
            ends.push_back(name.size());
        }
        for (std::size_t n = ends.size(); n > 0 && !found; --n) {
            auto message = data->gmcp.find(name.substr(0, ends[n - 1]));
            if (message != data->gmcp.end()) found = walk(&message->second.body, parts, n + 1);
        }
    } else if (same_word(parts[0], "msdp") && parts.size() > 1) {
        found = walk(&data->msdp, parts, 1);
    } else if (same_word(parts[0], "mssp") && parts.size() > 1) {
        found = walk(&data->mssp, parts, 1);
    }
    if (!found) return false;
    *text = value_text(*found);
    return true;
}

std::vector<gmcp_entry> gamedata_gmcp_entries(const game_data& data) {
    std::vector<gmcp_entry> entries;
    for (const auto& [key, message] : data.gmcp) entries.push_back({message.name, value_text(message.body)});
    return entries;
}

static std::vector<gmcp_entry> object_entries(const json& object) {
    std::vector<gmcp_entry> entries;
    for (const auto& item : object.items()) entries.push_back({item.key(), value_text(item.value())});
    return entries;
}

std::vector<gmcp_entry> gamedata_msdp_entries(const game_data& data) { return object_entries(data.msdp); }

std::vector<gmcp_entry> gamedata_mssp_entries(const game_data& data) { return object_entries(data.mssp); }

unsigned long long gamedata_generation() { return generation; }

std::string gamedata_supports_text(const std::vector<std::string>& list) {
    json array = json::array();
    for (const std::string& m : list) array.push_back(m);
    return "Core.Supports.Set " + array.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string gamedata_msdp_request(const char* name, const std::vector<std::string>& values) {
    std::string payload(1, msdp_var);
    payload += name;
    for (const std::string& v : values) {
        payload += msdp_val;
        payload += v;
    }
    return payload;
}

static bool gmcp_on(const session_record* session) { return session->telnet.server_on[telopt_gmcp]; }

void gamedata_send_gmcp(session_record* session, const std::string& text) {
    connection_send_subnegotiation(session, telopt_gmcp, text);
}

void gamedata_on_agreed(session_record* session, unsigned char option) {
    if (option == telopt_gmcp) {
        json hello = {{"client", "GORVEN"}, {"version", GORVEN_VERSION}};
        gamedata_send_gmcp(session, "Core.Hello " + hello.dump());
        gamedata_send_gmcp(session, gamedata_supports_text(gamedata_modules(session)));
    } else if (option == telopt_msdp) {
        connection_send_subnegotiation(session, telopt_msdp, gamedata_msdp_request("LIST", {"REPORTABLE_VARIABLES"}));
    }
}

const std::vector<std::string>& gamedata_modules(const session_record* session) {
    auto found = module_lists.find(session_serial(session));
    return found != module_lists.end() ? found->second : module_lists[0];
}

void gamedata_set_modules(const std::vector<std::string>& list, session_record* session) {
    module_lists[session_serial(session)] = list;
    if (session != nullptr && gmcp_on(session) && session->socket >= 0)
        gamedata_send_gmcp(session, gamedata_supports_text(list));
}

void gamedata_copy_common(const session_record* session) {
    if (session_serial(session) != 0) module_lists[session_serial(session)] = module_lists[0];
}

void gamedata_end_session(std::uint64_t serial) {
    if (serial != 0) module_lists.erase(serial);
}

void reset_gamedata() {
    module_lists = {{0, gamedata_default_modules}};
    generation = 0;
}
