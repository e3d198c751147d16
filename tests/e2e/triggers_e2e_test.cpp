// Highlights, gags and substitutes as a real terminal shows them: lines from a loopback
// game server, coloured words read back through the pane's colour escapes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

// What one printed character looks like: the SGR state in force when it was drawn.
struct shown_char {
    bool bold = false;
    bool blink = false;
};

// Reads a capture-pane -e row into one state per printed character (UTF-8 aware).
std::vector<shown_char> parse_colours(const std::string& row, std::string* text) {
    std::vector<shown_char> out;
    shown_char now;
    for (std::size_t i = 0; i < row.size();) {
        if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
            std::size_t end = row.find('m', i);
            if (end == std::string::npos) break;
            std::string params = row.substr(i + 2, end - i - 2);
            if (params.empty()) params = "0";
            std::size_t start = 0;
            while (start <= params.size()) {
                std::size_t semi = params.find(';', start);
                int code = std::atoi(params.substr(start, semi - start).c_str());
                if (code == 0) now = shown_char{};
                else if (code == 1) now.bold = true;
                else if (code == 22) now.bold = false;
                else if (code == 5) now.blink = true;
                else if (code == 25) now.blink = false;
                if (semi == std::string::npos) break;
                start = semi + 1;
            }
            i = end + 1;
            continue;
        }
        if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) {
            out.push_back(now);
            *text += row[i];
        }
        ++i;
    }
    return out;
}

}  // namespace

TEST(triggers_e2e, highlighted_gagged_and_substituted_lines) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    // Typed one by one, each confirmation is one row: the area must not fill up, or the
    // empty row of the gagged line would be absorbed by the one-row scroll.
    for (const char* command : {"#highlight {bold} {shiny}", "#highlight {b} {blinky}", "#gag {secret}",
                                "#substitute {orc} {A TROLL}"}) {
        t.send_text(command);
        t.send_key("Enter");
        ASSERT_TRUE(t.wait_for(command[1] == 'h' ? "highlighted" : command[1] == 'g' ? "gagged" : "replaces"));
    }
    t.send_text("#session game 127.0.0.1 " + std::to_string(game.port));
    t.send_key("Enter");
    ASSERT_GE(game.accept_client(), 0);
    ASSERT_TRUE(game.send("a shiny sword\r\nthe secret word\r\nan orc here\r\nblinky thing\r\n"));
    ASSERT_TRUE(t.wait_for("blinky thing"));

    std::vector<std::string> rows = t.rows();
    int first = -1;
    for (int r = 0; r < 23; ++r)
        if (rows[r] == "a shiny sword") first = r;
    ASSERT_GE(first, 0);
    ASSERT_LT(first + 3, 23) << [&] { std::string all; for (auto& r : rows) all += r + "\n"; return all; }();
    EXPECT_EQ(rows[first + 1], "");          // the gagged line is an empty line
    EXPECT_EQ(rows[first + 2], "A TROLL");   // the whole line replaced
    EXPECT_EQ(rows[first + 3], "blinky thing");

    std::vector<std::string> colours = t.colour_rows();
    struct { int row; const char* text; std::size_t from, to; bool bold, blink; } spans[] = {
        {first, "a shiny sword", 2, 7, true, false},
        {first + 3, "blinky thing", 0, 6, false, true},
    };
    for (const auto& s : spans) {
        std::string text;
        std::vector<shown_char> chars = parse_colours(colours[s.row], &text);
        ASSERT_EQ(text.substr(0, std::string(s.text).size()), s.text) << colours[s.row];
        for (std::size_t c = 0; c < std::string(s.text).size(); ++c) {
            bool inside = c >= s.from && c < s.to;
            EXPECT_EQ(chars[c].bold, inside && s.bold) << s.text << " at " << c;
            EXPECT_EQ(chars[c].blink, inside && s.blink) << s.text << " at " << c;
        }
    }
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

// A game that writes a line slowly: the part shown as a prompt is continued on its row, and
// actions fire once, a prompt's action within the prompt wait.
TEST(triggers_e2e, a_slow_line_is_one_row_and_its_actions_fire_once) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    t.type_line("#message action");  // no announcement rows
    t.type_line("#action {abcd} {#showme FIRED abcd}");
    t.type_line("#action {HP:%1>} {#showme FIRED hp %1}");
    t.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_GE(game.accept_client(), 0);
    auto count_rows = [&t](const std::string& text) {
        int n = 0;
        for (const auto& r : t.rows()) n += r == text;
        return n;
    };
    ASSERT_TRUE(game.send("ab"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(game.send("cd\r\n"));
    ASSERT_TRUE(t.wait_for("FIRED abcd")) << t.dump();
    EXPECT_EQ(count_rows("abcd"), 1) << t.dump();
    EXPECT_EQ(count_rows("ab"), 0) << t.dump();

    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(game.send("HP:100> "));
    ASSERT_TRUE(t.wait_for("FIRED hp 100", 1500)) << t.dump();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000) - (std::chrono::steady_clock::now() - sent));
    ASSERT_TRUE(game.send("\r\nnext\r\n"));
    ASSERT_TRUE(t.wait_for("next")) << t.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(count_rows("FIRED hp 100"), 1) << t.dump();
    EXPECT_EQ(count_rows("FIRED abcd"), 1) << t.dump();
    EXPECT_EQ(count_rows("HP:100>"), 1) << t.dump();
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

// A regular expression that backtracks without end on a game line costs the client a bounded
// time: the line does not match, one warning is shown for it however many such lines come,
// and the next line still fires its action.
TEST(triggers_e2e, a_runaway_expression_leaves_the_client_running) {
    test_server game;
    ASSERT_NE(game.port, 0);
    tmux_session t;
    ASSERT_TRUE(t.start());
    t.type_line("#message action");
    t.type_line("#action {/(a+)+$/} {#nop}");
    t.type_line("#action {/^p[io]ng$/} {#showme PONG}");
    t.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
    ASSERT_GE(game.accept_client(), 0);
    // 100 KB of a and a b, then three lines of the longest length a trigger sees.
    std::string flood(100 * 1024, 'a');
    flood += "b\r\n";
    for (int i = 0; i < 3; ++i) flood += std::string(1022, 'a') + "b\r\n";
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(game.send(flood + "ping\r\n"));
    ASSERT_TRUE(t.wait_for("PONG", 5000)) << t.dump();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(5000));
    // Short runaway lines for another expression, so that its warning stays on the screen.
    t.type_line("#action {/(c+)+$/} {#nop}");
    // The keys and the game's lines race to the client: the action must be there first.
    t.type_line("#showme c-action-ready");
    ASSERT_TRUE(t.wait_for("c-action-ready", 5000)) << t.dump();
    std::string shorter;
    for (int i = 0; i < 3; ++i) shorter += std::string(40, 'c') + "d\r\n";
    ASSERT_TRUE(game.send(shorter + "pong\r\n"));
    ASSERT_TRUE(t.wait_for("pong", 5000)) << t.dump();
    std::string all;
    for (const auto& r : t.rows()) all += r;
    std::erase(all, ' ');   // a long message wraps at a blank
    const std::string warning = "#Regularexpression{/(c+)+$/}ranoutofitsmatchlimit;thelinedoesnotmatch.";
    std::size_t at = all.find(warning);
    ASSERT_NE(at, std::string::npos) << t.dump();
    EXPECT_EQ(all.find(warning, at + 1), std::string::npos) << t.dump();
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}
