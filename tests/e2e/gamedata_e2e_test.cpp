// Game data in a real terminal: a status row that follows GMCP updates, a hook that answers
// at the right update only, a hook's text shown between the lines it arrived between, and
// messages too large, too deep or not JSON at all that leave the client and the text whole.
#include <gtest/gtest.h>

#include <string>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}
std::string gmcp(const std::string& text) { return bytes({255, 250, 201}) + text + bytes({255, 240}); }

// A client connected to the game, which has offered GMCP and heard the greeting.
struct gmcp_game {
    test_server game;
    tmux_session t;
    bool ready = false;
    gmcp_game() {
        if (game.port == 0 || !t.start()) return;
        t.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
        if (game.accept_client() < 0 || !t.wait_for("#Connected")) return;
        game.send(bytes({255, 251, 201}));
        ready = game.wait_for("Core.Supports.Set");
    }
    int count(const std::string& text) {
        const std::string& all = game.read_from(0, 20);
        int n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
};

TEST(gamedata_e2e, a_status_row_follows_the_updates_and_a_hook_answers_at_the_right_one) {
    gmcp_game g;
    ASSERT_TRUE(g.ready) << g.t.dump();
    g.t.type_line("#status {1} {HP ${gmcp.Char.Vitals.hp}/${gmcp.Char.Vitals.maxhp}}");
    g.t.type_line("#hook {gmcp Char.Vitals} {#if {${gmcp.Char.Vitals.hp} < 50} {say flee}}");
    ASSERT_TRUE(g.t.wait_for_row(22, "HP /")) << g.t.dump();
    struct step { const char* body; const char* row; int flees; } steps[] = {
        {"{\"hp\":120,\"maxhp\":300}", "HP 120/300", 0},
        {"{\"hp\":60}", "HP 60/300", 0},
        {"{\"hp\":40}", "HP 40/300", 1},
        {"{\"hp\":280,\"maxhp\":310}", "HP 280/310", 1},
    };
    for (const auto& s : steps) {
        std::string mark = std::string("after ") + s.row;
        ASSERT_TRUE(g.game.send(gmcp(std::string("Char.Vitals ") + s.body) + mark + "\r\n"));
        EXPECT_TRUE(g.t.wait_for_row(22, s.row)) << s.body << g.t.dump();
        ASSERT_TRUE(g.t.wait_for(mark)) << g.t.dump();
        if (s.flees > 0) {
            EXPECT_TRUE(g.game.wait_for("say flee\n\r"));
        }
        EXPECT_EQ(g.count("say flee\n\r"), s.flees) << s.body;
    }
    EXPECT_EQ(g.t.row(23).find("HP"), std::string::npos) << "the status line stays where it was";
    g.t.type_line("#end");
    EXPECT_EQ(g.t.wait_exit(), 0);
}

TEST(gamedata_e2e, a_message_between_two_lines_shows_its_hook_text_between_them) {
    gmcp_game g;
    ASSERT_TRUE(g.ready) << g.t.dump();
    g.t.type_line("#hook {gmcp Comm.Channel} {#showme HOOK %1}");
    // The keys and the game's bytes race to the client: the hook must be there first.
    g.t.type_line("#showme hook-ready");
    ASSERT_TRUE(g.t.wait_for("hook-ready")) << g.t.dump();
    ASSERT_TRUE(g.game.send("first line\r\n" + gmcp("Comm.Channel {\"text\":\"hi\"}") + "second line\r\n"));
    ASSERT_TRUE(g.t.wait_for("second line")) << g.t.dump();
    auto rows = g.t.rows();
    int first = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if (rows[static_cast<std::size_t>(r)] == "first line") first = r;
    ASSERT_GE(first, 0) << g.t.dump();
    EXPECT_EQ(rows[static_cast<std::size_t>(first + 1)], "HOOK {\"text\":\"hi\"}") << g.t.dump();
    EXPECT_EQ(rows[static_cast<std::size_t>(first + 2)], "second line") << g.t.dump();
    g.t.type_line("#end");
    EXPECT_EQ(g.t.wait_exit(), 0);
}

TEST(gamedata_e2e, huge_deep_and_garbage_messages_leave_the_client_and_the_text_whole) {
    gmcp_game g;
    ASSERT_TRUE(g.ready) << g.t.dump();
    std::string huge = gmcp("Char.Skills \"" + std::string(300 * 1024, 's') + "\"");
    std::string deep = gmcp("Room.Map " + std::string(10000, '[') + std::string(10000, ']'));
    std::string garbage = "Comm.Channel ";
    for (int i = 0; i < 4000; ++i) garbage += static_cast<char>((i * 37 + 11) % 255);   // never a 255
    ASSERT_TRUE(g.game.send("before\r\n" + huge + "middle\r\n" + deep + gmcp(garbage) + gmcp("{}") + "after\r\n"));
    ASSERT_TRUE(g.t.wait_for("after", 5000)) << g.t.dump();
    EXPECT_TRUE(g.t.client_running());
    std::string screen = g.t.dump();
    for (const char* line : {"before", "middle", "after"}) EXPECT_NE(screen.find(line), std::string::npos) << line;
    // The deep one is kept as its text; the huge one was skipped whole and counted.
    g.t.type_line("#showme deep:${gmcp.Room.Map.0}:");
    EXPECT_TRUE(g.t.wait_for("deep::")) << g.t.dump();
    g.t.type_line("#gmcp");
    EXPECT_TRUE(g.t.wait_for("#GMCP MESSAGES TOO LONG TO KEEP: 1")) << g.t.dump();
    EXPECT_TRUE(g.t.wait_for("Room.Map [[[[")) << g.t.dump();
    g.t.type_line("#end");
    EXPECT_EQ(g.t.wait_exit(), 0);
}

}  // namespace
