// The game-data tree: GMCP bodies merge or replace, MSDP tables and arrays, MSSP lists, and
// paths that read them (package names without letter case, array indexes, bad and deep data).
#include "gamedata/gamedata.h"

#include <functional>
#include <string>
#include <vector>

#include "session/session.h"
#include "support/fixture.h"

namespace {

struct gamedata_test : client_test {
    session_record* session = nullptr;
    void SetUp() override {
        client_test::SetUp();
        session = session_create("mud", "127.0.0.1 4000", -1);
    }
    game_data& data() { return gamedata_of(session); }
    std::string at(const std::string& path) {
        std::string text;
        gamedata_lookup(session->game.get(), path, &text);
        return text;
    }
};

// MSDP bytes written with signs: @ VAR, = VAL, { } a table, [ ] an array.
std::string msdp(const std::string& spelled) {
    std::string out;
    for (char c : spelled) {
        switch (c) {
        case '@': out += '\x01'; break;
        case '=': out += '\x02'; break;
        case '{': out += '\x03'; break;
        case '}': out += '\x04'; break;
        case '[': out += '\x05'; break;
        case ']': out += '\x06'; break;
        default: out += c;
        }
    }
    return out;
}

TEST_F(gamedata_test, gmcp_object_bodies_merge_and_other_bodies_replace) {
    struct step { const char* message; const char* path; const char* text; } steps[] = {
        {"Char.Vitals {\"hp\":120,\"maxhp\":300}", "gmcp.Char.Vitals.hp", "120"},
        {"Char.Vitals {\"hp\":99}", "gmcp.Char.Vitals.hp", "99"},
        {"char.vitals {\"mp\":5}", "gmcp.Char.Vitals.maxhp", "300"},       // names without case; the rest stays
        {"Char.Vitals {\"mp\":6}", "gmcp.CHAR.VITALS", "{\"hp\":99,\"maxhp\":300,\"mp\":6}"},
        {"Char.Status {\"state\":\"standing in a long hall\",\"n\":1}", "gmcp.Char.Status.state", "standing in a long hall"},
        {"Char.Status {\"state\":\"sat\"}", "gmcp.Char.Status.state", "sat"},   // a text over a text
        {"Char.Status {\"state\":7}", "gmcp.Char.Status.state", "7"},            // a number over a text
        {"Char.Status {\"state\":{\"a\":1},\"n\":\"one\"}", "gmcp.Char.Status", "{\"n\":\"one\",\"state\":{\"a\":1}}"},
        {"Char.Status {\"state\":false,\"n\":2.5,\"n\":\"two\"}", "gmcp.Char.Status", "{\"n\":\"two\",\"state\":false}"},
        {"Char.Vitals [1,2]", "gmcp.Char.Vitals", "[1,2]"},                 // an array replaces
        {"Char.Vitals {\"hp\":1}", "gmcp.Char.Vitals", "{\"hp\":1}"},        // ... and an object replaces it
        {"Room.Info {\"num\":1234,\"name\":\"A dark road\",\"exits\":{\"n\":1235},\"list\":[\"a\",true,null,1.5]}",
         "gmcp.Room.Info.name", "A dark road"},
        {"Room.Info {\"num\":1}", "gmcp.Room.Info.exits.n", "1235"},
        {"Room.Info {\"num\":1}", "gmcp.Room.Info.list.0", "a"},
        {"Room.Info {\"num\":1}", "gmcp.Room.Info.list.1", "true"},
        {"Room.Info {\"num\":1}", "gmcp.Room.Info.list.3", "1.5"},
        {"Room.Info {\"num\":1}", "gmcp.Room.Info.list.4", ""},                // past the end
        {"Room.Info {\"num\":1}", "gmcp.Room.Info.Exits", ""},                 // keys keep their case
        {"Room.Info {\"num\":1}", "gmcp.Room.Info.name.x", ""},
        {"Room.Info {\"num\":1}", "gmcp.Room", ""},
        {"Core.Ping", "gmcp.Core.Ping", ""},
        {"Comm.Channel hello there", "gmcp.Comm.Channel", "hello there"},     // not JSON: kept as text
        {"Comm.Channel \"quoted\"", "gmcp.Comm.Channel", "quoted"},
        {"Comm.Channel {\"text\":\"a\\nb\"}", "gmcp.Comm.Channel.text", "a\nb"},
        {"Comm.Channel {\"broken\":", "gmcp.Comm.Channel", "{\"broken\":"},
        {"Comm.Channel 1e999", "gmcp.Comm.Channel", "1e999"},
        {"Comm.Channel \"\xff\"", "gmcp.Comm.Channel", "\"\xff\""},           // bad UTF-8 in a string: text
        {"X.Y 12345678901234567890", "gmcp.X.Y", "12345678901234567890"},
        {"X.Y -7", "gmcp.x.y", "-7"},
    };
    for (const auto& s : steps) {
        gamedata_store_gmcp(data(), s.message);
        EXPECT_EQ(at(s.path), s.text) << s.message << " -> " << s.path;
    }
    EXPECT_EQ(at("msdp.NOTHING"), "");
    EXPECT_EQ(at("nothing.at.all"), "");
}

// An update to an object takes a quick reading of flat bodies; whatever it reads must come
// out as the full parser reads the same body stored afresh, and whatever it must not read
// (not JSON, numbers it cannot be sure of, escapes, other bytes) must too.
TEST_F(gamedata_test, an_update_merged_into_an_empty_object_reads_as_the_body_stored_afresh) {
    std::string many = "{";
    for (int i = 0; i < 40; ++i) many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    many += "}";
    const std::string bodies[] = {
        "{\"hp\":120,\"mp\":5,\"maxhp\":300}", " {\t\"hp\" :\r\n1 , \"mp\":2 }\n", "{}", "{ }", "{\"\":1}",
        "{\"a\":0}", "{\"a\":-5}", "{\"a\":-0}", "{\"a\":01}", "{\"a\":-}", "{\"a\":+1}", "{\"a\":1.5}",
        "{\"a\":1e3}", "{\"a\":1E3}", "{\"a\":123456789012345678}", "{\"a\":-123456789012345678}",
        "{\"a\":1234567890123456789}", "{\"a\":12345678901234567890}", "{\"a\":123456789012345678901234}",
        "{\"a\":\"x y\"}", "{\"a\":\"x\\\"y\"}", "{\"a\":\"\\u00e9\"}", "{\"a\":\"\xc3\xa9\"}",
        "{\"\xc3\xa9\":1}", "{\"a\":\"\xff\"}", "{\"a\":\"tab\there\"}", "{\"a\":\"\x7f\"}",
        "{\"a\":true,\"b\":false,\"c\":null}", "{\"a\":tru}", "{\"a\":truex}", "{\"a\":nul}", "{\"a\":True}",
        "{\"a\":1} x", "{\"a\":1}}", "{\"a\":1},", "{\"a\":1", "{\"a\" 1}", "{\"a\":1,}", "{,}",
        "{\"a\":1 \"b\":2}", "{a:1}", "{\"a\":1}\v", std::string("{\"a\":1}\0", 8), "{\"a\":1,\"a\":\"two\"}",
        "{\"a\":{\"b\":1}}", "{\"a\":[1]}", "[1]", "7", "\"text\"", many,
    };
    session_record* fresh = session_create("fresh", "127.0.0.1 4000", -1);
    for (const std::string& body : bodies) {
        session->game.reset();
        fresh->game.reset();
        gamedata_store_gmcp(data(), "T.M {}");
        gamedata_store_gmcp(data(), "T.M " + body);
        gamedata_store_gmcp(gamedata_of(fresh), "T.M " + body);
        auto merged = gamedata_gmcp_entries(data());
        auto alone = gamedata_gmcp_entries(gamedata_of(fresh));
        ASSERT_EQ(merged.size(), 1u) << body;
        ASSERT_EQ(alone.size(), 1u) << body;
        EXPECT_EQ(merged[0].body, alone[0].body) << body;
    }
    ASSERT_TRUE(session_destroy(fresh));
}

// The fields of the last update are looked for where they stood: keys in another order,
// fewer, more, new ones and values of another kind still land on their own keys.
TEST_F(gamedata_test, updates_find_their_keys_whatever_the_order) {
    struct step { const char* body; const char* text; } steps[] = {
        {"{\"hp\":1,\"mp\":2,\"maxhp\":3}", "{\"hp\":1,\"maxhp\":3,\"mp\":2}"},
        {"{\"hp\":4,\"mp\":5,\"maxhp\":6}", "{\"hp\":4,\"maxhp\":6,\"mp\":5}"},
        {"{\"maxhp\":7,\"hp\":8}", "{\"hp\":8,\"maxhp\":7,\"mp\":5}"},
        {"{\"mp\":\"x\",\"sp\":9,\"hp\":true}", "{\"hp\":true,\"maxhp\":7,\"mp\":\"x\",\"sp\":9}"},
        {"{\"mp\":\"yy\",\"sp\":null,\"hp\":10,\"maxhp\":11}", "{\"hp\":10,\"maxhp\":11,\"mp\":\"yy\",\"sp\":null}"},
        {"{\"hp\":2.5,\"sp\":false}", "{\"hp\":2.5,\"maxhp\":11,\"mp\":\"yy\",\"sp\":false}"},
        {"{\"hp\":3,\"sp\":true}", "{\"hp\":3,\"maxhp\":11,\"mp\":\"yy\",\"sp\":true}"},
        {"[1]", "[1]"},   // replaced: the places of its keys are gone with it
        {"{\"hp\":12}", "{\"hp\":12}"},
        {"{\"hp\":13,\"mp\":14}", "{\"hp\":13,\"mp\":14}"},
    };
    for (const auto& s : steps) {
        gamedata_store_gmcp(data(), std::string("Char.Vitals ") + s.body);
        EXPECT_EQ(at("gmcp.Char.Vitals"), s.text) << s.body;
    }
}

TEST_F(gamedata_test, what_storing_a_message_reports) {
    gmcp_stored got = gamedata_store_gmcp(data(), "Char.Vitals {\"hp\":1}");
    EXPECT_EQ(got.name, "Char.Vitals");
    EXPECT_EQ(got.body, "{\"hp\":1}");
    EXPECT_EQ(gamedata_store_gmcp(data(), " {\"hp\":1}").name, "");   // no name: dropped
    EXPECT_EQ(gamedata_store_gmcp(data(), "").name, "");
    EXPECT_EQ(gamedata_store_gmcp(data(), "{} 1").name, "");           // not a name
    EXPECT_EQ(gamedata_store_gmcp(data(), "A.\x01 1").name, "");
    EXPECT_EQ(gamedata_store_gmcp(data(), std::string(gamedata_name_max + 1, 'a')).name, "");
    EXPECT_EQ(gamedata_store_gmcp(data(), "Char.Items_List-2 1").name, "Char.Items_List-2");
    auto entries = gamedata_gmcp_entries(data());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Char.Items_List-2");
    EXPECT_EQ(entries[1].name, "Char.Vitals");
}

TEST_F(gamedata_test, a_body_nested_past_the_limit_is_kept_as_text) {
    for (int depth : {gamedata_depth_max, gamedata_depth_max + 1, 10000}) {
        std::string body = std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
        gamedata_store_gmcp(data(), "Deep.Msg " + body);
        std::string text = at("gmcp.Deep.Msg");
        EXPECT_EQ(text, body) << depth;   // JSON text or the body as sent: the same bytes here
        std::string inner;
        bool walked = gamedata_lookup(session->game.get(), "gmcp.Deep.Msg.0", &inner);
        EXPECT_EQ(walked, depth <= gamedata_depth_max) << depth;
    }
    // Brackets inside strings do not count.
    gamedata_store_gmcp(data(), "Deep.Msg {\"a\":\"" + std::string(500, '[') + "\"}");
    EXPECT_EQ(at("gmcp.Deep.Msg.a"), std::string(500, '['));
}

TEST_F(gamedata_test, partial_updates_with_ever_new_keys_stay_bounded) {
    // Large values: the merged body would pass its bound, so an update then starts it afresh.
    std::string big(100 * 1024, 'v');
    for (int i = 0; i < 40; ++i) {
        std::string key = "k" + std::to_string(i);
        gamedata_store_gmcp(data(), "Map.Part {\"" + key + "\":\"" + big + "\"}");
        EXPECT_LE(at("gmcp.Map.Part").size(), gamedata_body_max) << i;
        EXPECT_EQ(at("gmcp.Map.Part." + key), big) << i;
    }
    EXPECT_EQ(at("gmcp.Map.Part.k0"), "");
    // Many small keys: at most gamedata_names_max of them, the ones there still change.
    for (std::size_t i = 0; i < gamedata_names_max + 20; ++i)
        gamedata_store_gmcp(data(), "Many.Keys {\"k" + std::to_string(i) + "\":1}");
    EXPECT_EQ(at("gmcp.Many.Keys.k0"), "1");
    EXPECT_EQ(at("gmcp.Many.Keys.k" + std::to_string(gamedata_names_max + 19)), "");
    gamedata_store_gmcp(data(), "Many.Keys {\"k0\":2}");
    EXPECT_EQ(at("gmcp.Many.Keys.k0"), "2");
}

TEST_F(gamedata_test, a_session_keeps_at_most_its_byte_budget) {
    // 40 values of 250 KB under new names pass 8 MiB: the later ones are dropped and counted,
    // and a name already kept may still take a smaller value.
    std::string big(250 * 1000, 'x');
    struct kind { const char* path; std::function<void(const std::string&, const std::string&)> store; } kinds[] = {
        {"gmcp.Big.M", [&](const std::string& n, const std::string& v) { gamedata_store_gmcp(data(), "Big.M" + n + " \"" + v + "\""); }},
        {"msdp.M", [&](const std::string& n, const std::string& v) { gamedata_store_msdp(data(), msdp("@M" + n + "=" + v), nullptr); }},
        {"mssp.M", [&](const std::string& n, const std::string& v) { gamedata_store_mssp(data(), msdp("@M" + n + "=" + v)); }},
    };
    for (const auto& k : kinds) {
        session->game.reset();
        for (int i = 0; i < 40; ++i) k.store(std::to_string(i), big);
        std::size_t kept = 0;
        for (int i = 0; i < 40; ++i) kept += at(k.path + std::to_string(i)) == big;
        EXPECT_EQ(kept, gamedata_bytes_max / (big.size() + 8)) << k.path;
        EXPECT_EQ(gamedata_skipped(data()), 40 - kept) << k.path;
        k.store("0", "small");
        EXPECT_EQ(at(k.path + std::string("0")), "small") << k.path;
        k.store("39", "small");   // room again for a new name
        EXPECT_EQ(at(k.path + std::string("39")), "small") << k.path;
    }
}

TEST_F(gamedata_test, msdp_variables_tables_and_arrays) {
    std::vector<gmcp_entry> changed;
    auto names = [&] {
        std::string text;
        for (const gmcp_entry& e : changed) text += e.name + "=" + e.body + " ";
        changed.clear();
        return text;
    };
    gamedata_store_msdp(data(), msdp("@HEALTH=120@HEALTH_MAX=300"), &changed);
    EXPECT_EQ(names(), "HEALTH=120 HEALTH_MAX=300 ");
    EXPECT_EQ(at("msdp.HEALTH"), "120");
    gamedata_store_msdp(data(), msdp("@HEALTH=120@HEALTH_MAX=301@HEALTH_MAX=301"), &changed);
    EXPECT_EQ(names(), "HEALTH_MAX=301 ");   // only what changed
    gamedata_store_msdp(data(), msdp("@ROOM={@VNUM=6008@EXITS={@n=6011@s=6000}}@LIST=[=1=2={@x=y}]"), nullptr);
    EXPECT_EQ(at("msdp.ROOM.VNUM"), "6008");
    EXPECT_EQ(at("msdp.ROOM.EXITS.n"), "6011");
    EXPECT_EQ(at("msdp.ROOM.EXITS"), "{\"n\":\"6011\",\"s\":\"6000\"}");
    EXPECT_EQ(at("msdp.LIST"), "[\"1\",\"2\",{\"x\":\"y\"}]");
    EXPECT_EQ(at("msdp.LIST.2.x"), "y");
    gamedata_store_msdp(data(), msdp("@MANY=1=2=3"), nullptr);   // several VALs: a list
    EXPECT_EQ(at("msdp.MANY.1"), "2");
    // Nesting past the limit ends the reading; what came before stays.
    std::string deep = "@OK=1@DEEP=";
    for (int i = 0; i < 200; ++i) deep += "[=";
    deep += std::string(200, ']') + "@AFTER=2";
    gamedata_store_msdp(data(), msdp(deep), nullptr);
    EXPECT_EQ(at("msdp.OK"), "1");
    EXPECT_EQ(at("msdp.DEEP"), "");
    EXPECT_EQ(at("msdp.AFTER"), "");
    // Garbage and cut-off bytes are stepped over.
    gamedata_store_msdp(data(), msdp("xx==}}]]@GOOD={@a"), nullptr);
    EXPECT_EQ(at("msdp.GOOD.a"), "");
}

TEST_F(gamedata_test, mssp_repeated_values_make_an_array) {
    gamedata_store_mssp(data(), msdp("@NAME=Some Game@PLAYERS=12@PORT=4000=4001@GENRE=Fantasy@GENRE=Mystery"));
    EXPECT_EQ(at("mssp.NAME"), "Some Game");
    EXPECT_EQ(at("mssp.PLAYERS"), "12");
    EXPECT_EQ(at("mssp.PORT"), "[\"4000\",\"4001\"]");
    EXPECT_EQ(at("mssp.PORT.1"), "4001");
    EXPECT_EQ(at("mssp.GENRE"), "[\"Fantasy\",\"Mystery\"]");
    auto entries = gamedata_mssp_entries(data());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "GENRE");
}

TEST_F(gamedata_test, the_wire_texts) {
    EXPECT_EQ(gamedata_supports_text(gamedata_default_modules),
              "Core.Supports.Set [\"Char 1\",\"Char.Skills 1\",\"Char.Items 1\",\"Room 1\",\"Comm.Channel 1\"]");
    EXPECT_EQ(gamedata_supports_text({"A \"q\" 1"}), "Core.Supports.Set [\"A \\\"q\\\" 1\"]");
    EXPECT_EQ(gamedata_msdp_request("REPORT", {"HEALTH", "MANA"}), msdp("@REPORT=HEALTH=MANA"));
}

}  // namespace
