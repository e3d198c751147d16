// Game data over a loopback server: the exact answers to the offers, what the commands send,
// messages cut across reads, updates that merge, and values that reach commands only as text.
#include <algorithm>
#include <string>
#include <vector>

#include "app/pipeline.h"
#include "console/cells.h"
#include "console/screen.h"
#include "command/sessions.h"
#include "commands/gamedata.h"
#include "gamedata/gamedata.h"
#include "net/connection.h"
#include "session/session.h"
#include "net/telnet.h"
#include "support/fixture.h"
#include "support/test_server.h"

namespace {

// These tests play the game server: they send raw telnet bytes to the client, let the pipeline
// process them, then look at what was stored, what the screen shows and what came back on the
// socket. The fixture opens one session and makes it active, so typed commands act on it. Replies
// are compared as the whole stream since the connection began, so a test keeps one expected string
// and appends to it at each step; a stray or repeated byte at any point makes the later
// comparisons fail.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}
// Frames a payload as a telnet subnegotiation: 255 250, the option, the payload, 255 240. The
// payload goes in unchanged, so a caller that wants a 255 inside it must write it twice.
std::string sb(int option, const std::string& payload) {
    return bytes({255, 250, option}) + payload + bytes({255, 240});
}
std::string gmcp(const std::string& text) { return sb(201, text); }
const std::string will_gmcp = bytes({255, 251, 201});
// The version macro must expand to a string literal, because it is joined to the literals around
// it at compile time.
const std::string hello = gmcp("Core.Hello {\"client\":\"GORVEN\",\"version\":\"" GORVEN_VERSION_TEXT "\"}");

struct wire_gamedata_test : client_test {
    test_server server;
    session_record* s = nullptr;

    void SetUp() override {
        client_test::SetUp();
        std::string address = "127.0.0.1 " + std::to_string(server.port);
        s = open_session("mud", address.c_str(), nullptr);
        ASSERT_NE(s, nullptr);
        active_session = s;
        // The session under test is client 0 of the server, the index that sent() and the direct
        // reads of its stream rely on.
        ASSERT_EQ(server.accept_client(), 0);
    }
    // Sends the pieces one read each and lets the pipeline take each.
    void feed(const std::vector<std::string>& pieces) {
        // Waiting until the full piece is pending before processing keeps the cuts where the test
        // put them; otherwise TCP could join two pieces or deliver half of one. A failed ASSERT
        // here leaves only this helper, not the test that called it.
        for (const std::string& piece : pieces) {
            ASSERT_TRUE(server.send(piece));
            ASSERT_TRUE(wait_pending(s, static_cast<int>(piece.size())));
            process_server_data(s);
        }
    }
    // The text starts empty, so a path that leads to no value reads as "".
    std::string at(const char* path) {
        std::string text;
        gamedata_lookup(s->game.get(), path, &text);
        return text;
    }
    // Empties the screen, so the rows shown next are what came after.
    static void clear_output() {
        reset_cells();
        reset_screen();
    }
    // Everything the client sent once it has sent at least expected.size() bytes.
    std::string sent(const std::string& expected) {
        // The result starts at the first byte of the connection and may be longer than what was
        // waited for, so some tests call this once to take the greeting as their baseline.
        server.wait_for(expected);
        return server.read_from(0, 20);
    }
};

TEST_F(wire_gamedata_test, offers_are_taken_and_answered_exactly) {
    const std::string supports =
        gmcp("Core.Supports.Set [\"Char 1\",\"Char.Skills 1\",\"Char.Items 1\",\"Room 1\",\"Comm.Channel 1\"]");
    // Only option 69 gets a request of its own after the agreement; option 70 is answered with a
    // bare DO.
    const std::string list = sb(69, "\x01LIST\x02REPORTABLE_VARIABLES");
    std::string expected = bytes({255, 253, 201}) + hello + supports;
    feed({will_gmcp});
    EXPECT_EQ(sent(expected), expected);
    // The answers of one read go at once; the requests that follow an agreement after them.
    expected += bytes({255, 253, 69, 255, 253, 70}) + list;
    feed({bytes({255, 251, 69, 255, 251, 70})});
    EXPECT_EQ(sent(expected), expected);
    feed({will_gmcp + bytes({255, 251, 69, 255, 251, 70})});   // offered again: nothing more
    // No new bytes are due, so the stream must still equal the earlier one, which shows that a
    // repeated offer starts no second greeting.
    EXPECT_EQ(server.read_from(0, 50), expected);
    EXPECT_EQ(telnet_options_text(s->telnet), "gmcp msdp mssp");
    // Off after WONT, and on again (with its greeting) at the next offer.
    feed({bytes({255, 252, 201}), will_gmcp});
    // The WONT is answered with DONT (255 254), and the new offer with DO (255 253) and the full
    // greeting again.
    expected += bytes({255, 254, 201, 255, 253, 201}) + hello + supports;
    EXPECT_EQ(sent(expected), expected);
}

TEST_F(wire_gamedata_test, each_session_asks_for_its_own_modules) {
    const std::string agreed = bytes({255, 253, 201}) + hello;
    const std::string usual =
        gmcp("Core.Supports.Set [\"Char 1\",\"Char.Skills 1\",\"Char.Items 1\",\"Room 1\",\"Comm.Channel 1\"]");
    // Opens a session to the server and agrees on GMCP: what that game then got.
    std::string address = "127.0.0.1 " + std::to_string(server.port);
    // feed() and sent() are tied to the first session and client 0, so this repeats their steps
    // for another connection. It uses EXPECT because a failed ASSERT returns no value, which a
    // lambda returning the session cannot do.
    auto open_and_agree = [&](const char* name, int client, const std::string& expected) {
        session_record* session = open_session(name, address.c_str(), active_session);
        EXPECT_NE(session, nullptr);
        EXPECT_EQ(server.accept_client(), client);
        EXPECT_TRUE(server.send(will_gmcp, client));
        EXPECT_TRUE(wait_pending(session, static_cast<int>(will_gmcp.size())));
        process_server_data(session);
        server.wait_for(expected, client);
        EXPECT_EQ(server.read_from(client, 20), expected) << name;
        return session;
    };
    feed({will_gmcp});
    std::string first = agreed + usual;
    EXPECT_EQ(sent(first), first);
    type_line("#gmcp modules {Char 1, Room 1}");   // the active session's: to its game at once
    first += gmcp("Core.Supports.Set [\"Char 1\",\"Room 1\"]");
    EXPECT_EQ(sent(first), first);
    // A session opened now starts from the client's list, not the other session's.
    session_record* second = open_and_agree("second", 1, agreed + usual);
    // Set with no session, the client's list goes to no game and is what the next one asks for.
    active_session = nullptr;
    type_line("#gmcp modules {Room 1}");
    open_and_agree("third", 2, agreed + gmcp("Core.Supports.Set [\"Room 1\"]"));
    // The streams of the first two games must not have grown: neither the client-wide change nor
    // the third session's greeting may reach them.
    EXPECT_EQ(server.read_from(0, 50), first);
    EXPECT_EQ(server.read_from(1, 50), agreed + usual);
    EXPECT_EQ(gamedata_modules(s), (std::vector<std::string>{"Char 1", "Room 1"}));
    // The second session was opened before the client's list became Room 1, and it keeps the list
    // it started with.
    EXPECT_EQ(gamedata_modules(second), gamedata_default_modules);
}

TEST_F(wire_gamedata_test, commands_send_their_requests) {
    feed({will_gmcp + bytes({255, 251, 69})});
    std::string expected = sent("REPORTABLE_VARIABLES" + bytes({255, 240}));
    // A 255 typed in a message is doubled on the wire, and the names after report, split at the
    // space, each get their own \x02. The literal is broken before the b because b is a hex digit
    // and would be read as part of \xff.
    struct row { const char* typed; std::string wire; } rows[] = {
        {"#gmcp send {Char.Say {\"text\":\"a\xff" "b\"}}", gmcp("Char.Say {\"text\":\"a\xff\xff" "b\"}")},
        {"#gmcp modules {Char 1, Room 1}", gmcp("Core.Supports.Set [\"Char 1\",\"Room 1\"]")},
        {"#msdp report {HEALTH HEALTH_MAX}", sb(69, "\x01REPORT\x02HEALTH\x02HEALTH_MAX")},
        {"#msdp unreport {HEALTH}", sb(69, "\x01UNREPORT\x02HEALTH")},
        {"#msdp send {ROOM}", sb(69, "\x01SEND\x02ROOM")},
    };
    for (const auto& r : rows) {
        type_line(r.typed);
        expected += r.wire;
        EXPECT_EQ(sent(expected), expected) << r.typed;
    }
}

TEST_F(wire_gamedata_test, messages_are_stored_whole_across_reads_and_merge) {
    feed({will_gmcp});
    std::string vitals = gmcp("Char.Vitals {\"hp\":120,\"maxhp\":300}");
    std::vector<std::string> pieces;
    // The framed message is 39 bytes, so it goes out as five pieces of 7 and one of 4, and the
    // first cut falls right after "Char".
    for (std::size_t at = 0; at < vitals.size(); at += 7) pieces.push_back(vitals.substr(at, 7));
    feed(pieces);
    EXPECT_EQ(at("gmcp.Char.Vitals.hp"), "120");
    feed({gmcp("Char.Vitals {\"hp\":99}")});
    EXPECT_EQ(at("gmcp.Char.Vitals.hp"), "99");
    // The second message named only hp, so maxhp must survive from the first: an update is merged
    // into the stored object and does not replace it.
    EXPECT_EQ(at("gmcp.Char.Vitals.maxhp"), "300");
    // A 255 inside a message comes doubled on the wire and once in the value.
    feed({gmcp("Comm.Channel {\"text\":\"x\xff\xff" "y\"}")});
    EXPECT_EQ(at("gmcp.Comm.Channel"), "{\"text\":\"x\xff" "y\"}");
}

TEST_F(wire_gamedata_test, msdp_and_mssp_values_are_stored) {
    feed({bytes({255, 251, 69, 255, 251, 70})});
    // In these payloads \x03 and \x04 enclose a table, \x05 and \x06 an array. Literals are split
    // where the next character is a hex digit, as in "\x01" "EXITS", or the escape would swallow
    // it.
    feed({sb(69, "\x01ROOM\x02\x03\x01VNUM\x02" "6008\x01" "EXITS\x02\x03\x01n\x02" "6011\x04\x04"),
          sb(69, "\x01REPORTABLE_VARIABLES\x02\x05\x02HEALTH\x02HEALTH_MAX\x06"),
          sb(70, "\x01NAME\x02Some Game\x01PLAYERS\x02" "12\x01PORT\x02" "4000\x02" "4001")});
    EXPECT_EQ(at("msdp.ROOM.EXITS.n"), "6011");
    // Array positions count from 0, so .1 is the second name.
    EXPECT_EQ(at("msdp.REPORTABLE_VARIABLES.1"), "HEALTH_MAX");
    EXPECT_EQ(at("mssp.PLAYERS"), "12");
    // A variable followed by two values becomes an array, read back as JSON text with the numbers
    // kept as strings.
    EXPECT_EQ(at("mssp.PORT"), "[\"4000\",\"4001\"]");
}

TEST_F(wire_gamedata_test, data_of_an_option_not_agreed_is_not_kept) {
    // No offer came first, so the block is dropped without creating the session's game data, while
    // the plain text behind it still gets through.
    feed({gmcp("Char.Vitals {\"hp\":1}") + "text\r\n"});
    EXPECT_EQ(s->game, nullptr);
    EXPECT_EQ(shown_lines().back(), "text");
}

TEST_F(wire_gamedata_test, a_message_too_long_is_skipped_whole_and_counted) {
    feed({will_gmcp});
    std::string big = gmcp("Big.Msg \"" + std::string(300 * 1024, 'x') + "\"") + "after\r\n";
    // Each piece is at most recv_chunk bytes. The skipping has to last until the closing 255 240,
    // or the rest of the x's would show up as game text.
    for (std::size_t at = 0; at < big.size(); at += recv_chunk) feed({big.substr(at, recv_chunk)});
    EXPECT_EQ(at("gmcp.Big.Msg"), "");
    ASSERT_NE(s->game, nullptr);
    // The message counts once, however many reads it took.
    EXPECT_EQ(gamedata_skipped(*s->game), 1u);
    EXPECT_EQ(shown_lines().back(), "after");
}

TEST_F(wire_gamedata_test, values_reach_commands_as_text_only) {
    feed({will_gmcp});
    std::string expected = sent(hello);
    // A value is put in once and not parsed again: its semicolon, braces and $name go out as they
    // came. The special cases are a # at the start of the line, which gets a backslash, a newline,
    // which becomes a space, and a missing value, which leaves nothing.
    struct row { const char* body; const char* typed; std::string wire; } rows[] = {
        {"{\"hp\":120}", "say ${gmcp.Char.Vitals.hp}", "say 120\n\r"},
        {"{\"hp\":120}", "say {${gmcp.Char.Vitals.hp}}", "say {${gmcp.Char.Vitals.hp}}\n\r"},   // a level deeper
        {"{\"hp\":120}", "say $${gmcp.Char.Vitals.hp}", "say $${gmcp.Char.Vitals.hp}\n\r"},
        {"{\"hp\":\"1;#zap\"}", "say ${gmcp.Char.Vitals.hp}", "say 1;#zap\n\r"},
        {"{\"hp\":\"#zap\"}", "${gmcp.Char.Vitals.hp}", "\\#zap\n\r"},
        {"{\"hp\":\"x} {#zap\"}", "say ${gmcp.Char.Vitals.hp}", "say x} {#zap\n\r"},
        {"{\"hp\":\"$name\"}", "say ${gmcp.Char.Vitals.hp}", "say $name\n\r"},
        {"{\"hp\":\"a\\nb\"}", "say ${gmcp.Char.Vitals.hp}", "say a b\n\r"},
        {"{\"hp\":1}", "say ${gmcp.Char.Vitals.nothing}.", "say .\n\r"},
    };
    // With this variable set, a second round of expansion would send "say secret" in the $name
    // row.
    type_line("#variable {name} {secret}");
    for (const auto& r : rows) {
        feed({gmcp(std::string("Char.Vitals ") + r.body)});
        type_line(r.typed);
        expected += r.wire;
        EXPECT_EQ(sent(expected), expected) << r.typed << " with " << r.body;
        // #zap ends a session, so a value that ran as a command would show here.
        EXPECT_TRUE(session_alive(s)) << r.body;
    }
}

}  // namespace

namespace {

TEST_F(wire_gamedata_test, gmcp_hooks_run_in_arrival_order_between_the_lines) {
    feed({will_gmcp});
    std::string expected = sent(hello);
    type_line("#hook {gmcp Char.Vitals} {#if {${gmcp.Char.Vitals.hp} < 50} {say flee}}");
    // This hook names the parent package in lower case and still hears Char.Vitals. %0 is the
    // package name as the server spelled it and %1 the body.
    type_line("#hook {gmcp char} {#showme [%0] %1}");
    type_line("#hook {gmcp Char.Vit} {#showme never}");   // a part of a name is not a package
    clear_output();
    feed({"one\r\n" + gmcp("Char.Vitals {\"hp\":120,\"maxhp\":300}") + "two\r\n" + gmcp("char.vitals {\"hp\":60}")});
    // The last message carries only maxhp, but the hook on Char.Vitals tests the stored hp, still
    // 40 from the update before, so it says flee a second time.
    feed({gmcp("Char.Vitals {\"hp\":40}") + "three\r\n" + gmcp("Char.Vitals {\"maxhp\":310}")});
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{
                                 "one", "[Char.Vitals] {\"hp\":120,\"maxhp\":300}", "two", "[char.vitals] {\"hp\":60}",
                                 "[Char.Vitals] {\"hp\":40}", "three", "[Char.Vitals] {\"maxhp\":310}"}));
    // hp under 50 at the third and fourth update only.
    expected += "say flee\n\rsay flee\n\r";
    EXPECT_EQ(sent(expected), expected);
}

// Messages that came while the session had no hook do not keep a hook made later from
// hearing the next one, nor one taken away from being silent.
TEST_F(wire_gamedata_test, hooks_made_and_taken_away_between_messages_hear_from_the_next_one) {
    feed({will_gmcp + bytes({255, 251, 69})});
    const std::string vitals = gmcp("Char.Vitals {\"hp\":1}");
    auto health = [](const char* value) { return sb(69, std::string("\x01HEALTH\x02") + value); };
    clear_output();
    feed({vitals + health("1") + "one\r\n" + vitals + health("2") + "two\r\n"});
    type_line("#hook {gmcp Char} {#showme gmcp heard}");
    type_line("#hook {msdp HEALTH} {#showme msdp heard %1}");
    feed({vitals + health("3") + "three\r\n"});
    type_line("#unhook {gmcp Char}");
    type_line("#unhook {msdp HEALTH}");
    feed({vitals + health("4") + "four\r\n"});
    std::vector<std::string> lines = shown_lines();
    // The replies to #hook and #unhook start with # and are left out of the comparison. For an
    // empty line l[0] is the null character, so blank lines stay in.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == '#'; }), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "gmcp heard", "msdp heard 3", "three", "four"}));
}

TEST_F(wire_gamedata_test, msdp_hooks_run_when_the_value_changes) {
    feed({bytes({255, 251, 69})});
    type_line("#hook {msdp HEALTH} {#showme %0 is %1}");
    clear_output();
    // Five updates give three calls, as the repeated 100 and 90 change nothing. MANA comes along
    // each time and must not set off the HEALTH hook.
    for (const char* value : {"100", "100", "90", "90", "80"})
        feed({sb(69, std::string("\x01HEALTH\x02") + value + "\x01MANA\x02" "5")});
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"HEALTH is 100", "HEALTH is 90", "HEALTH is 80"}));
}

TEST_F(wire_gamedata_test, a_hook_that_ends_the_session_stops_the_read) {
    feed({will_gmcp});
    type_line("#hook {gmcp Core.Goodbye} {#zap}");
    type_line("#hook {disconnect} {#showme gone}");
    // All three parts arrive in one read, so the hook ends the session while unprocessed bytes
    // remain, and the text among them must not be shown.
    feed({gmcp("Core.Goodbye") + gmcp("Char.Vitals {\"hp\":1}") + "after\r\n"});
    EXPECT_FALSE(session_alive(s));
    std::vector<std::string> lines = shown_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "after"), 0);
}

}  // namespace

namespace {

// Width and height are two bytes each with the high byte fixed at 0, so this works only for sizes
// below 255; a 255 would have to be doubled.
std::string naws(int cols, int rows) { return bytes({255, 250, 31, 0, cols, 0, rows, 255, 240}); }

TEST_F(wire_gamedata_test, the_status_area_takes_rows_above_the_status_row_and_follows_the_data) {
    feed({will_gmcp + bytes({255, 253, 31})});
    std::string expected = sent(naws(80, 23));
    // sent() may return once enough bytes of any kind have come, so this makes sure the first size
    // report is already part of the baseline.
    ASSERT_NE(expected.find(naws(80, 23)), std::string::npos);
    type_line("#status {1} {HP ${gmcp.Char.Vitals.hp}/${gmcp.Char.Vitals.maxhp} $where}");
    EXPECT_EQ(screen_output_rows(), 22);
    expected += naws(80, 22);
    EXPECT_EQ(sent(expected), expected);
    // Rows count from 0, so the area's single row is 22, just below output rows 0 to 21. A missing
    // game value shows as nothing, whereas an unset variable stays as typed.
    EXPECT_EQ(memory_row_text(22), "HP / $where");
    type_line("#variable {where} {road}");
    struct step { const char* body; const char* row; } steps[] = {
        {"{\"hp\":120,\"maxhp\":300}", "HP 120/300 road"},
        {"{\"hp\":99}", "HP 99/300 road"},
        {"{\"hp\":40,\"x\":\"y\"}", "HP 40/300 road"},
    };
    for (const auto& st : steps) {
        feed({gmcp(std::string("Char.Vitals ") + st.body)});
        // The row is drawn from the stored data on this call, so it comes after each feed and
        // before the check.
        status_area_refresh();
        EXPECT_EQ(memory_row_text(22), st.row) << st.body;
    }
    // Row 3 makes the area three rows high; the output area and the server follow.
    type_line("#status {3} {\xe2\x94\x80 ${gmcp.Char.Vitals.x} " + std::string(100, 'z') + "}");
    EXPECT_EQ(screen_output_rows(), 20);
    EXPECT_EQ(memory_row_text(20), "HP 40/300 road");
    EXPECT_EQ(memory_row_text(21), "");
    // The line sign is three bytes but one column: with two spaces and the y it fills 4 columns,
    // which leaves 76 of the 80 for z.
    EXPECT_EQ(memory_row_text(22), "\xe2\x94\x80 y " + std::string(76, 'z'));   // cut to the width
    expected += naws(80, 20);
    EXPECT_EQ(sent(expected), expected);
    clear_output();
    type_line("#status");
    // The long row wraps at 80 columns: 29 stand before the first z, so 51 fit on that line and 49
    // go to the next.
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{
                                 "#THESE STATUS ROWS HAVE BEEN SET:",
                                 "{1}={HP ${gmcp.Char.Vitals.hp}/${gmcp.Char.Vitals.maxhp} $where}",
                                 "{3}={\xe2\x94\x80 ${gmcp.Char.Vitals.x} " + std::string(51, 'z'), std::string(49, 'z') + "}"}));
    // Row 1 is still set after this, so the area shrinks from three rows to one and then to none,
    // and the server hears of both sizes, 22 and 23.
    type_line("#status {3}");
    type_line("#status {1}");
    EXPECT_EQ(screen_output_rows(), 23);
    expected += naws(80, 22) + naws(80, 23);
    EXPECT_EQ(sent(expected), expected);
    clear_output();
    // A number below the range, one above it and a word that is no number all get the same answer
    // and set nothing.
    for (const char* bad : {"#status {0} {x}", "#status {5} {x}", "#status {one}"}) type_line(bad);
    type_line("#status");
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#THE STATUS ROWS ARE 1 TO 4.", "#THE STATUS ROWS ARE 1 TO 4.",
                                                       "#THE STATUS ROWS ARE 1 TO 4.", "#NO STATUS ROWS ARE SET."}));
}

TEST_F(wire_gamedata_test, output_moves_up_for_the_area_and_comes_back_after) {
    for (int i = 0; i < 30; ++i) feed({"line " + std::to_string(i) + "\r\n"});
    EXPECT_EQ(memory_row_text(22), "line 29");
    type_line("#status {2} {area}");
    EXPECT_EQ(memory_row_text(19), "line 29");
    EXPECT_EQ(memory_row_text(20), "#Ok. status row {2} now shows {area}.");
    EXPECT_EQ(memory_row_text(21), "");
    EXPECT_EQ(memory_row_text(22), "area");
    type_line("#status {2}");
    // The rows that went up into the scrollback come back: the lines are whole and in order.
    EXPECT_EQ(memory_row_text(22), "#Ok. status row {2} is removed.");
    EXPECT_EQ(memory_row_text(21), "#Ok. status row {2} now shows {area}.");
    for (int r = 0; r <= 20; ++r) EXPECT_EQ(memory_row_text(r), "line " + std::to_string(r + 9)) << r;
}

}  // namespace
