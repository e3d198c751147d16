// Log forms over a loopback game: the plain log is the text as shown with typed lines marked,
// the html log holds every server character as text in the colours of the screen (checked in
// a real headless Chromium, where a browser is installed), #logtime stamps their lines.
#include <regex>
#include <string>
#include <vector>

#include "files/files_fixture.h"
#include "files/log.h"
#include "support/test_server.h"

namespace {

// What the game sends: colours in 16, 256 and 24-bit form, a gagged line, a prompt, a line
// of markup that must stay text, a line of UTF-8.
const char coloured_session[] =
    "\x1b[31mred\x1b[0m and \x1b[1;32mbold green\x1b[0m\r\n"
    "\x1b[38;5;208morange\x1b[0m on \x1b[48;2;0;0;139mdark blue\x1b[0m\r\n"
    "a secret line\r\n"
    "<script>window.pwned = 1; document.title = 'pwned'</script> & \"quotes\" 'too'\r\n"
    "\x1b[4;3munderlined italic\x1b[0m caf\xc3\xa9\r\n"
    "HP 100> ";

struct log_formats_test : files_test {
    test_server server;

    // A session to the server, logging in the given form, through the given exchange.
    void play(const std::string& log_words) {
        type_line("#session mud 127.0.0.1 " + std::to_string(server.port));
        ASSERT_NE(active_session, nullptr);
        ASSERT_EQ(server.accept_client(), 0);
        type_line("#gag {secret}");
        type_line("#log " + log_words);
        ASSERT_TRUE(server.send(coloured_session));
        ASSERT_TRUE(run_passes_until([] { return !shown_lines().empty() && shown_lines().back() == "HP 100>"; }));
        type_line("north");
        ASSERT_TRUE(server.wait_for("north\n\r"));
        ASSERT_TRUE(server.send("You go north.\r\n"));
        ASSERT_TRUE(run_passes_until([] { return !shown_lines().empty() && shown_lines().back() == "You go north."; }));
        type_line("#log");
    }
};

}  // namespace

TEST_F(log_formats_test, the_plain_log_is_the_text_as_shown_with_typed_lines_marked) {
    play("{game.txt} plain");
    EXPECT_EQ(read_file("game.txt"),
              "red and bold green\n"
              "orange on dark blue\n"
              "\n"   // the gagged line, empty as on the screen
              "<script>window.pwned = 1; document.title = 'pwned'</script> & \"quotes\" 'too'\n"
              "underlined italic caf\xc3\xa9\n"
              "HP 100> \n"
              "> north\n"
              "You go north.\n");
    // The same text the screen shows, row for row: the rows between the two log messages are
    // the log's lines but the typed one (a row drops its trailing blanks).
    const std::vector<std::string> shown = output_rows();
    const auto opened = std::find(shown.begin(), shown.end(), "#OK. LOGGING TO {game.txt} (plain).");
    const auto closed = std::find(opened, shown.end(), "#OK. LOGGING TO {game.txt} TURNED OFF.");
    ASSERT_NE(closed, shown.end());
    std::vector<std::string> logged;
    const std::string log = read_file("game.txt");
    for (std::size_t at = 0, end; at < log.size(); at = end + 1) {
        end = log.find('\n', at);
        std::string line = log.substr(at, end - at);
        if (line.rfind("> ", 0) == 0) continue;
        line.erase(line.find_last_not_of(' ') + 1);
        logged.push_back(line);
    }
    EXPECT_EQ(std::vector<std::string>(opened + 1, closed), logged);
}

TEST_F(log_formats_test, logtime_stamps_every_plain_line_and_append_keeps_what_was_there) {
    write_file("game.txt", "yesterday\n");
    log_time_stamps = 1;
    play("{game.txt} plain append");
    log_time_stamps = 0;
    const std::string log = read_file("game.txt");
    ASSERT_EQ(log.rfind("yesterday\n", 0), 0u) << log;
    const std::regex stamped(R"(\[[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\] .*)");
    std::vector<std::string> lines;
    for (std::size_t at = 10, end; at < log.size(); at = end + 1) {
        end = log.find('\n', at);
        lines.push_back(log.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 8u) << log;
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    EXPECT_EQ(lines[6].substr(11), "> north");
}

TEST_F(log_formats_test, a_raw_log_keeps_the_bytes_and_no_stamps) {
    log_time_stamps = 1;
    play("game.log");
    log_time_stamps = 0;
    EXPECT_EQ(read_file("game.log"), std::string(coloured_session) + "north\nYou go north.\r\n");
}

TEST_F(log_formats_test, the_html_log_escapes_every_server_character_and_carries_the_colours) {
    play("{game.html} html");
    const std::string page = read_file("game.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos) << "the game's markup is text";
    EXPECT_NE(page.find("&lt;script&gt;window.pwned = 1; document.title = &#39;pwned&#39;&lt;/script&gt; &amp; "
                        "&quot;quotes&quot; &#39;too&#39;"),
              std::string::npos);
    EXPECT_NE(page.find("<span style=\"color:#cd0000;\">red</span> and "
                        "<span style=\"color:#00cd00;font-weight:bold;\">bold green</span>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<span class=\"typed\">&gt; north</span>\n"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 21), "</pre></body></html>\n");
}

namespace {

// Runs a command through sh and gives its standard output.
std::string output_of(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

// Put after the log's page: the styles the browser computed for each coloured span, and
// whether any script of the game's ran.
const char probe[] = R"(<script>
const out = [];
for (const s of document.querySelectorAll('pre span:not(.typed)')) {
  const c = getComputedStyle(s);
  out.push([s.textContent, c.color, c.backgroundColor, c.fontWeight, c.fontStyle, c.textDecorationLine].join('|'));
}
out.push('scripts=' + document.scripts.length);
out.push('pwned=' + (window.pwned === undefined ? 'no' : 'yes'));
out.push('title=' + document.title);
out.push('text=' + (document.querySelector('pre').textContent.includes("<script>window.pwned = 1;") ? 'kept' : 'lost'));
const p = document.createElement('div');
p.id = 'probe';
p.textContent = out.join(';;');
document.body.appendChild(p);
</script>
)";

}  // namespace

TEST_F(log_formats_test, a_browser_shows_the_html_log_in_the_screen_colours_and_runs_no_game_script) {
    if (output_of("command -v chromium").empty()) GTEST_SKIP() << "chromium is not installed";
    play("{game.html} html");
    write_file("probed.html", read_file("game.html") + probe);
    // A profile of its own in the test's folder; bounded in time.
    const std::string page = output_of("timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run "
                                       "--user-data-dir=" + dir + "/profile --dump-dom file://" + dir +
                                       "/probed.html 2>/dev/null");
    const std::size_t start = page.find("<div id=\"probe\">");
    ASSERT_NE(start, std::string::npos) << page.substr(0, 400);
    const std::size_t end = page.find("</div>", start);
    std::vector<std::string> seen;
    std::string text = page.substr(start + 16, end - start - 16);
    for (std::size_t at = 0, sep; at <= text.size(); at = sep + 2) {
        sep = text.find(";;", at);
        if (sep == std::string::npos) sep = text.size();
        seen.push_back(text.substr(at, sep - at));
    }
    const std::vector<std::string> expected = {
        "red|rgb(205, 0, 0)|rgba(0, 0, 0, 0)|400|normal|none",
        "bold green|rgb(0, 205, 0)|rgba(0, 0, 0, 0)|700|normal|none",
        "orange|rgb(255, 135, 0)|rgba(0, 0, 0, 0)|400|normal|none",
        "dark blue|rgb(229, 229, 229)|rgb(0, 0, 139)|400|normal|none",
        "underlined italic|rgb(229, 229, 229)|rgba(0, 0, 0, 0)|400|italic|underline",
        "scripts=1",
        "pwned=no",
        "title=game.html",
        "text=kept",
    };
    EXPECT_EQ(seen, expected);
}
