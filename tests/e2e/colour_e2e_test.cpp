// Colours and characters in a real terminal: lines from a loopback game server, read back
// with the pane's colour escapes (capture-pane -e), in 8, 256 and direct colour; scripts,
// wide characters and box lines in their columns; streams split at every byte; typing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"

namespace {

// What one cell of the pane shows: its character and the SGR state it was drawn in.
struct pane_colour {
    // The kind is part of the comparison, so the default colour {0, 0} differs from palette(0),
    // which is {1, 0}, and a palette entry never equals an rgb colour even when both would look
    // alike.
    int kind = 0;  // 0 default, 1 palette, 2 rgb
    int value = 0; // palette index, or r << 16 | g << 8 | b
    bool operator==(const pane_colour&) const = default;
};
// The defaults describe a plain cell, so expected cells need only name what differs. Comparison
// covers the character too, so an expected cell must be given its ch before it is compared.
struct pane_cell {
    std::string ch;
    pane_colour fg, bg;
    bool bold = false, faint = false, italic = false, underline = false, blink = false, reverse = false,
         hidden = false, strike = false;
    bool operator==(const pane_cell&) const = default;
};

pane_colour palette(int n) { return {1, n}; }
// Packs the three channels into one int: rgb(255, 128, 0) gives 0xFF8000. Nothing masks the
// channels, so each must lie in 0 to 255 or it would spill into its neighbour.
pane_colour rgb(int r, int g, int b) { return {2, (r << 16) | (g << 8) | b}; }

// Reads tmux's SGR output (it writes each code on its own or joined by ';').
void apply_pane_sgr(const std::string& params, pane_cell& now) {
    // Flattens the parameters into numbers, treating ';' and ':' alike. An empty string still
    // yields one entry, and atoi reads it as 0, so a bare ESC [ m acts as a reset.
    std::vector<int> v;
    std::size_t start = 0;
    while (start <= params.size()) {
        std::size_t semi = params.find_first_of(";:", start);
        v.push_back(std::atoi(params.substr(start, semi - start).c_str()));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    // Codes apply from left to right on top of the state already in force, so "1;31" sets bold and
    // then red, and a 0 in the middle drops whatever came before it.
    for (std::size_t i = 0; i < v.size(); ++i) {
        int c = v[i];
        if (c == 0) now = pane_cell{};
        else if (c == 1) now.bold = true;
        else if (c == 2) now.faint = true;
        else if (c == 3) now.italic = true;
        else if (c == 4) now.underline = true;
        else if (c == 5) now.blink = true;
        else if (c == 7) now.reverse = true;
        else if (c == 8) now.hidden = true;
        else if (c == 9) now.strike = true;
        else if (c == 22) now.bold = now.faint = false;
        else if (c == 23) now.italic = false;
        else if (c == 24) now.underline = false;
        else if (c == 25) now.blink = false;
        else if (c == 27) now.reverse = false;
        else if (c == 28) now.hidden = false;
        else if (c == 29) now.strike = false;
        else if (c >= 30 && c <= 37) now.fg = palette(c - 30);
        else if (c == 39) now.fg = {};
        else if (c >= 40 && c <= 47) now.bg = palette(c - 40);
        else if (c == 49) now.bg = {};
        else if (c >= 90 && c <= 97) now.fg = palette(c - 90 + 8);
        else if (c >= 100 && c <= 107) now.bg = palette(c - 100 + 8);
        else if ((c == 38 || c == 48) && i + 2 < v.size() && v[i + 1] == 5) {
            (c == 38 ? now.fg : now.bg) = palette(v[i + 2]);
            // Steps over the operands just used; the loop's own ++i passes the 38 or 48. For
            // "38;5;208", i goes from 0 to 2 and then 3. Without the step, the 5 would be read
            // again as blink.
            i += 2;
        } else if ((c == 38 || c == 48) && i + 4 < v.size() && v[i + 1] == 2) {
            (c == 38 ? now.fg : now.bg) = rgb(v[i + 2], v[i + 3], v[i + 4]);
            // The same for the five-number form: in "38;2;255;128;0" the 2 would otherwise turn on
            // faint and the 0 would reset the whole state.
            i += 4;
        }
    }
}

// One capture-pane -e row as cells (UTF-8 characters, a wide one as one cell).
std::vector<pane_cell> pane_cells(const std::string& row) {
    std::vector<pane_cell> out;
    // The state in force, carried from cell to cell until a code changes it. It starts plain for
    // each row, so colour left on at the end of one row is not carried into the next call.
    pane_cell now;
    for (std::size_t i = 0; i < row.size();) {
        if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
            // An escape sequence is taken to run up to the next 'm', and its parameters exclude
            // both the "ESC [" and the 'm'. If the row ends first, the cells gathered so far are
            // returned.
            std::size_t end = row.find_first_of("m", i + 2);
            if (end == std::string::npos) break;
            apply_pane_sgr(row.substr(i + 2, end - i - 2), now);
            i = end + 1;
            continue;
        }
        // A character is its first byte plus the continuation bytes (10xxxxxx) after it: "中" is E4
        // B8 AD, so len becomes 3. A combining mark has a lead byte of its own and becomes a
        // separate entry. Indexes into the result therefore count characters, not screen columns,
        // once a row holds wide or combining ones.
        std::size_t len = 1;
        while (i + len < row.size() && (static_cast<unsigned char>(row[i + len]) & 0xC0) == 0x80) ++len;
        // The style is copied and the character goes into the copy only, so the running state
        // keeps an empty ch.
        pane_cell c = now;
        c.ch = row.substr(i, len);
        out.push_back(c);
        i += len;
    }
    return out;
}

// Joins the characters and drops trailing spaces, so blank padding at the end of a captured row
// does not affect a comparison. A row of nothing but spaces gives an empty string.
std::string text_of(const std::vector<pane_cell>& cells) {
    std::string t;
    for (const auto& c : cells) t += c.ch;
    std::size_t end = t.find_last_not_of(' ');
    return end == std::string::npos ? "" : t.substr(0, end + 1);
}

// Starts the session from the client's side, then accepts it on the server's. When nothing is
// accepted, the && skips the wait for the client's message and the result is false.
bool connect_game(tmux_session& t, test_server& game) {
    t.send_text("#session game 127.0.0.1 " + std::to_string(game.port));
    t.send_key("Enter");
    return game.accept_client() >= 0 && t.wait_for("#Connected");
}

// The row (of the output area) whose text is exactly text, or -1.
int row_showing(const tmux_session& t, const std::string& text) {
    std::vector<std::string> rows = t.rows();
    // Stops at row 22, so the status line on row 23 and the input line on row 24 cannot match,
    // even while they show the same text. The topmost match wins.
    for (int r = 0; r < 23 && r < static_cast<int>(rows.size()); ++r)
        if (rows[r] == text) return r;
    return -1;
}

// Ends the client by its own command and checks for a clean exit code. Afterwards the pane is back
// at the shell, which a test can go on using.
void end_client(tmux_session& t) {
    t.send_text("#end");
    t.send_key("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
}

// One expectation for expect_sgr_rows. The look is given without a character, since the same style
// is checked against each letter of the generated word.
struct sgr_row {
    const char* sent;   // the escape codes before the word
    pane_cell look;     // how the word looks
};

// Sends each row as "<codes>word\e[0m rest" and checks the word's cells and the plain rest.
void expect_sgr_rows(tmux_session& t, test_server& game, const std::vector<sgr_row>& rows) {
    // Numbered words make each row unique, so it can be found again by its text. The reset before
    // " rest" ends the style there, which also keeps one row's codes from reaching the next.
    std::string stream;
    for (std::size_t i = 0; i < rows.size(); ++i)
        stream += std::string(rows[i].sent) + "w" + std::to_string(i) + "\x1b[0m rest\r\n";
    // Sent after all the rows, so once it is on screen the rows before it have been handled too,
    // and one capture serves them all.
    stream += "last\r\n";
    // A fatal failure here leaves only this helper; the calling test still goes on to end the
    // client.
    ASSERT_TRUE(game.send(stream));
    ASSERT_TRUE(t.wait_for("last"));
    std::vector<std::string> colours = t.colour_rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string word = "w" + std::to_string(i);
        // Matching the whole row keeps "w1 rest" from being found in "w10 rest". The index is then
        // used on the colour capture, whose rows are numbered the same way.
        int r = row_showing(t, word + " rest");
        ASSERT_GE(r, 0) << rows[i].sent;
        std::vector<pane_cell> cells = pane_cells(colours[static_cast<std::size_t>(r)]);
        // The 5 is the space plus "rest", so "w0 rest" needs at least 7 cells. This guards the
        // indexing below.
        ASSERT_GE(cells.size(), word.size() + 5) << rows[i].sent;
        for (std::size_t c = 0; c < word.size(); ++c) {
            pane_cell want = rows[i].look;
            want.ch = word.substr(c, 1);
            EXPECT_EQ(cells[c], want) << "code " << rows[i].sent << " cell " << c << " in " << colours[r];
        }
        pane_cell plain;
        plain.ch = "r";
        // Index word.size() is the space, so the next cell is the 'r' of "rest". It must be fully
        // plain, which shows that the reset ended the style.
        EXPECT_EQ(cells[word.size() + 1], plain) << "after " << rows[i].sent;
    }
}

pane_cell look(pane_colour fg = {}, pane_colour bg = {}) {
    pane_cell c;
    c.fg = fg;
    c.bg = bg;
    return c;
}

// A client in a tmux terminal of the given environment, connected to a loopback game.
struct colour_e2e : ::testing::Test {
    // Members are destroyed in reverse order, so the terminal session goes away before the server
    // it talks to.
    test_server game;
    tmux_session t;
    // The environment is set before the client starts, because TERM and COLORTERM decide which
    // colours it can use. The ASSERTs only return from this function, so tests call it inside
    // ASSERT_NO_FATAL_FAILURE to stop when the client did not start or connect.
    void play(std::vector<std::string> env) {
        t.client_env = std::move(env);
        ASSERT_TRUE(t.start());
        ASSERT_TRUE(connect_game(t, game));
    }
};

}  // namespace

TEST_F(colour_e2e, sgr_attributes_and_colours_in_a_256_colour_terminal) {
    ASSERT_NO_FATAL_FAILURE(play({"TERM=tmux-256color"}));
    // Each cell starts plain and gets exactly one attribute, so a row fails both when its
    // attribute is missing and when another one comes along with it.
    pane_cell bold = look(), faint = look(), italic = look(), under = look(), blink = look(), reverse = look(),
              hidden = look();
    bold.bold = true;
    faint.faint = true;
    italic.italic = true;
    under.underline = true;
    blink.blink = true;
    reverse.reverse = true;
    hidden.hidden = true;
    pane_cell bold_red = look(palette(1));
    bold_red.bold = true;
    // Bright codes map to the upper palette: 91 is 91 - 90 + 8 = 9, and 103 is 11. In the colour
    // cube, 208 is 16 + 5*36 + 2*6, that is (255, 135, 0), close to the requested (255, 128, 0);
    // 21 is 16 + 5, exactly pure blue. The rows with 22 and 39 show that bold and colour can be
    // taken back without a full reset.
    expect_sgr_rows(t, game,
                    {
                        {"\x1b[1m", bold},
                        {"\x1b[2m", faint},
                        {"\x1b[3m", italic},
                        {"\x1b[4m", under},
                        {"\x1b[5m", blink},
                        {"\x1b[7m", reverse},
                        {"\x1b[8m", hidden},
                        {"\x1b[1;31m", bold_red},
                        {"\x1b[1m\x1b[22m\x1b[32m", look(palette(2))},
                        {"\x1b[44m", look({}, palette(4))},
                        {"\x1b[91m", look(palette(9))},
                        {"\x1b[103m", look({}, palette(11))},
                        {"\x1b[31;39m", look()},
                        {"\x1b[38;5;208m", look(palette(208))},
                        {"\x1b[48;5;17m", look({}, palette(17))},
                        {"\x1b[38:5:120m", look(palette(120))},
                        // No direct colour here: 24-bit colours come out as the nearest of 256.
                        {"\x1b[38;2;255;128;0m", look(palette(208))},
                        {"\x1b[48:2::0:0:255m", look({}, palette(21))},
                    });
    end_client(t);
}

TEST_F(colour_e2e, direct_colour_when_the_terminal_says_truecolor) {
    ASSERT_NO_FATAL_FAILURE(play({"TERM=tmux-256color", "COLORTERM=truecolor"}));
    // The same orange that became palette entry 208 without COLORTERM must now arrive unchanged. A
    // plain 31 stays a palette colour and is not turned into rgb.
    expect_sgr_rows(t, game,
                    {
                        {"\x1b[38;2;255;128;0m", look(rgb(255, 128, 0))},
                        {"\x1b[48:2::10:20:30m", look({}, rgb(10, 20, 30))},
                        {"\x1b[31m", look(palette(1))},
                    });
    end_client(t);
}

TEST_F(colour_e2e, an_eight_colour_terminal_shows_bright_colours_as_bold) {
    ASSERT_NO_FATAL_FAILURE(play({}));  // TERM=screen: eight colours
    // Bright red is palette entry 9, which eight colours cannot hold, so it is expected as 9 - 8 =
    // 1 with bold added. The ordinary blue in the second row must stay without bold.
    pane_cell bright_red = look(palette(1));
    bright_red.bold = true;
    expect_sgr_rows(t, game, {{"\x1b[91m", bright_red}, {"\x1b[34m", look(palette(4))}});
    end_client(t);
}

TEST_F(colour_e2e, scripts_wide_characters_and_box_lines_in_their_columns) {
    ASSERT_NO_FATAL_FAILURE(play({}));
    // The lengths aim at the right edge of 80 columns: 39 wide characters fill 78, so "ab" ends
    // exactly at 80, while a leading "a" leaves one column free, too few for another wide one. The
    // 79 narrow letters leave room for "x" but not for "y".
    std::string cjk39, cjk40;
    for (int i = 0; i < 39; ++i) cjk39 += "中";
    cjk40 = cjk39 + "中";
    std::string cyrillic79;
    for (int i = 0; i < 79; ++i) cyrillic79 += "ж";
    ASSERT_TRUE(game.send("Привет, мир! Γειά σου κόσμε 你好 😀 e\xcc\x81\r\n" +   // one row, combining mark included
                          cjk39 + "ab\r\n" +      // exactly 80 columns: one row
                          "a" + cjk39 + "中\r\n" +  // the last wide one does not fit in column 79
                          cyrillic79 + "xy\r\n" +
                          "\xc9\xcd\xcd\xbb \xb3\xda\xc4\xbf\r\n"  // code page 437 box pieces
                          "the last line\r\n"));
    ASSERT_TRUE(t.wait_for("the last line"));
    std::vector<std::string> rows = t.rows();
    int first = row_showing(t, "Привет, мир! Γειά σου κόσμε 你好 😀 e\xcc\x81");
    ASSERT_GE(first, 0) << [&] { std::string all; for (auto& r : rows) all += r + "\n"; return all; }();
    // The five lines after the first take seven rows, because two of them wrap. The box bytes must
    // be read as code page 437 throughout, although CD BB and C4 BF would each be a valid UTF-8
    // pair taken alone.
    std::vector<std::string> expected = {cjk39 + "ab", "a" + cjk39, "中", cyrillic79 + "x", "y", "╔══╗ │┌─┐", "the last line"};
    // Checks consecutive rows, so an extra blank row after an exactly full line, or a lost wrapped
    // piece, shifts the rest and fails.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[first + 1 + i], expected[i]) << i;
    end_client(t);
}

TEST_F(colour_e2e, a_stream_split_at_every_byte_gives_the_same_screen) {
    ASSERT_NO_FATAL_FAILURE(play({"TERM=tmux-256color"}));
    // The first stream mixes attribute codes, two- and three-byte characters and a title sequence
    // whose "t" must not be shown. In the second, a cut can part CD from BB or C4 from BF, and the
    // box pieces must still come out the same.
    struct { std::string stream; const char* text; } streams[] = {
        {"\x1b[1;31mR\x1b[0m\x1b[38;5;208mé\x1b]0;t\x07中\x1b[48;2;0;0;255m\xc3\xa9\x1b[0m.", "Ré中é."},
        {"\x1b[32m\xc9\xcd\xcd\xbb\xda\xc4\xbf\x1b[0m!", "╔══╗┌─┐!"},  // code page 437 whole
    };
    // Runs on across both streams, so a marker is never satisfied by an older one still on the
    // screen.
    int batch_number = 0;
    for (const auto& one : streams) {
        const std::string& stream = one.stream;
        // Twenty copies a screen: each line is the stream cut in two at one position, the
        // two parts sent a moment apart so they arrive in reads of their own.
        std::vector<pane_cell> reference;
        // The bound is inclusive, so cuts at 0 and at the full length, where one part holds no
        // stream bytes, are tried too. The first stream has 56 bytes, which makes 57 cuts in
        // batches of 20, 20 and 17.
        for (std::size_t first_cut = 0; first_cut <= stream.size(); first_cut += 20) {
            std::vector<std::size_t> cuts;
            // Twenty copies and their marker take 21 rows, which fit in the 23-row output area, so
            // no copy has scrolled away when the screen is captured.
            for (std::size_t cut = first_cut; cut < first_cut + 20 && cut <= stream.size(); ++cut) cuts.push_back(cut);
            for (std::size_t cut : cuts) {
                ASSERT_TRUE(game.send(stream.substr(0, cut)));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ASSERT_TRUE(game.send(stream.substr(cut) + "\r\n"));
            }
            std::string marker = "batch " + std::to_string(batch_number++);
            ASSERT_TRUE(game.send(marker + "\r\n"));
            ASSERT_TRUE(t.wait_for(marker));
            std::vector<std::string> colours = t.colour_rows();
            int marker_row = row_showing(t, marker);
            // Keeps the row arithmetic below from going negative. The copies sit directly above
            // the marker: with 20 cuts and the marker on row 22, copy 0 is on row 2 and copy 19 on
            // row 21.
            ASSERT_GE(marker_row, static_cast<int>(cuts.size()));
            for (std::size_t k = 0; k < cuts.size(); ++k) {
                int r = marker_row - static_cast<int>(cuts.size()) + static_cast<int>(k);
                std::vector<pane_cell> cells = pane_cells(colours[static_cast<std::size_t>(r)]);
                EXPECT_EQ(text_of(cells), one.text) << "cut at " << cuts[k];
                // Brings the rows to one length, since captures may differ in how many cells they
                // hold after the text. The texts are 5 and 8 characters long, so 10 loses none of
                // them.
                cells.resize(10);
                // The first row compared comes from the cut at 0, the stream sent in one piece, so
                // the split versions are measured against the unsplit one. The reference starts
                // empty again for each stream.
                if (reference.empty()) reference = cells;
                EXPECT_EQ(cells, reference) << "cut at " << cuts[k] << ": " << colours[r];
            }
        }
    }
    end_client(t);
}

TEST_F(colour_e2e, ansi_off_shows_every_byte_as_before) {
    ASSERT_NO_FATAL_FAILURE(play({}));
    t.send_text("#ansi");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("#ANSI colours are now OFF."));
    ASSERT_TRUE(game.send("\x1b[1;31mred\x1b[0m\r\n"));
    // With colours off, the escape byte is drawn as the arrow that code page 437 has at 1B, and
    // the rest of each code appears as ordinary text.
    ASSERT_TRUE(t.wait_for("←[1;31mred←[0m"));
    t.send_text("#ansi");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("#ANSI colours are now ON."));
    ASSERT_TRUE(game.send("\x1b[1;31mred again\x1b[0m\r\n"));
    ASSERT_TRUE(t.wait_for("red again"));
    // The wait above would also succeed with code text around the words; the exact row match shows
    // that the codes are interpreted again.
    EXPECT_GE(row_showing(t, "red again"), 0);
    end_client(t);
}

TEST_F(colour_e2e, typed_characters_reach_the_game_in_its_charset) {
    ASSERT_NO_FATAL_FAILURE(play({}));
    // In Latin-1, é is the single byte E9, while 中 has no place there and goes out as '?'. Both
    // lines end in "\n\r".
    struct { const char* charset; const char* wire; } cases[] = {
        {"utf-8", "say \xc3\xa9\xe4\xb8\xad\n\r"},
        {"latin-1", "say \xe9?\n\r"},
    };
    for (const auto& c : cases) {
        t.send_text(std::string("#charset ") + c.charset);
        t.send_key("Enter");
        // Waits for the confirmation before typing, so the line is surely encoded in the new
        // charset.
        ASSERT_TRUE(t.wait_for(std::string("NOW READS ") + c.charset));
        // Forgets what the game received earlier, so the match below can only come from the line
        // typed next.
        game.received[0].clear();
        t.send_text("say é中");
        t.send_key("Enter");
        EXPECT_TRUE(game.wait_for(c.wire)) << c.charset << ": " << game.received[0];
    }
    end_client(t);
}

TEST_F(colour_e2e, hostile_bytes_leave_the_client_and_the_terminal_whole) {
    ASSERT_NO_FATAL_FAILURE(play({"TERM=tmux-256color"}));
    std::string hostile = "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe4\xb8\r\n";  // overlong, surrogate, truncated
    // A parameter of ten thousand digits, far beyond what an int holds; the line after it has
    // short but out-of-range colour numbers.
    hostile += "\x1b[" + std::string(10000, '9') + "m\r\n";
    hostile += "\x1b[99999m\x1b[38;5;99999m\x1b[38;2;99999;1;1m\r\n";
    // A colour change before each of 3000 '#' characters on a single line, which wraps over 38
    // rows of 80 columns.
    for (int i = 0; i < 3000; ++i) hostile += "\x1b[3" + std::to_string(i % 8) + "m#";
    // A long title sequence with no terminator before the line ends. The text sent after it must
    // still be shown.
    hostile += "\r\n\x1b]0;" + std::string(10000, 't') + "\r\n";
    // Sequences that switch to the alternate screen, clear it, hide the cursor and move it home.
    // Carried out by the terminal, they would upset the layout the client keeps; only the text
    // after them should count.
    hostile += "\x1b[?1049h\x1b[2J\x1b[?25l\x1b[1;1H\x1b[0mstill here\r\n";
    ASSERT_TRUE(game.send(hostile));
    ASSERT_TRUE(t.wait_for("still here", 5000));
    EXPECT_TRUE(t.client_running());
    end_client(t);
    // Back at the shell: its output comes in the terminal's plain colours again.
    ASSERT_TRUE(t.wait_for("EXIT=0"));
    // The shell computes the number, so the echoed command line does not contain "plain-42" and
    // only the output can match.
    t.send_text("echo plain-$((6*7))");
    t.send_key("Enter");
    ASSERT_TRUE(t.wait_for("plain-42"));
    std::vector<std::string> colours = t.colour_rows();
    std::vector<std::string> rows = t.rows();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r] == "plain-42") {
            for (const pane_cell& c : pane_cells(colours[r])) {
                // Takes over the cell's own character, so the comparison is about the style alone.
                pane_cell plain;
                plain.ch = c.ch;
                EXPECT_EQ(c, plain) << colours[r];
            }
        }
}

TEST_F(colour_e2e, triggers_on_coloured_lines) {
    // Does not use play(), because the definitions are typed before connecting and so are in place
    // for the game's first line.
    t.client_env = {"TERM=tmux-256color"};
    ASSERT_TRUE(t.start());
    for (const char* command : {"#action {%0 tells you '%1'} {reply %0 %1}", "#highlight {bold} {gold}",
                                "#substitute {orc} {A TROLL}", "#gag {secret}"}) {
        t.send_text(command);
        t.send_key("Enter");
    }
    // The gag is typed last, so its message shows that the earlier commands have been handled as
    // well.
    ASSERT_TRUE(t.wait_for("is now gagged"));
    ASSERT_TRUE(connect_game(t, game));
    ASSERT_TRUE(game.send("\x1b[1;33mBob\x1b[0m \x1b[32mtells\x1b[0m you '\x1b[36mhi there\x1b[0m'\r\n"
                          "\x1b[31mred gold here\x1b[0m\r\n"
                          "\x1b[35mthe secret\x1b[0m\r\n"
                          "\x1b[32man \x1b[31morc\x1b[0m\r\n"
                          "the last line\r\n"));
    // The pattern matches although colour codes lie between and inside its parts, and the captured
    // "Bob" and "hi there" go out without any codes.
    EXPECT_TRUE(game.wait_for("reply Bob hi there\n\r"));
    ASSERT_TRUE(t.wait_for("the last line"));
    int r = row_showing(t, "red gold here");
    ASSERT_GE(r, 0);
    std::vector<std::string> colours = t.colour_rows();
    std::vector<pane_cell> cells = pane_cells(colours[static_cast<std::size_t>(r)]);
    ASSERT_GE(cells.size(), 13u);
    // The highlight replaces the line's colour: the word is bold in the default colour, not bold
    // red.
    pane_cell gold = look();
    gold.bold = true;
    for (std::size_t c = 0; c < 13; ++c) {
        // "gold" covers cells 4 to 7 of the 13; the red must resume right after it, at the space
        // in cell 8.
        pane_cell want = c >= 4 && c < 8 ? gold : look(palette(1));
        want.ch = std::string("red gold here").substr(c, 1);
        EXPECT_EQ(cells[c], want) << c << " in " << colours[r];
    }
    // The gagged line leaves an empty row behind, so the substituted line is two rows below the
    // highlighted one.
    EXPECT_EQ(t.rows()[static_cast<std::size_t>(r + 1)], "") << "the gagged line";
    EXPECT_EQ(t.rows()[static_cast<std::size_t>(r + 2)], "A TROLL");
    // The match replaces the whole line "an orc". The new text is expected in the green of "an",
    // not in the red that "orc" had; the first and last of its 7 letters are checked.
    std::vector<pane_cell> troll = pane_cells(colours[static_cast<std::size_t>(r + 2)]);
    ASSERT_GE(troll.size(), 7u);
    EXPECT_EQ(troll[0].fg, palette(2)) << "the colour the line started in";
    EXPECT_EQ(troll[6].fg, palette(2));
    end_client(t);
}

TEST_F(colour_e2e, highlights_by_colour_name_and_by_number) {
    ASSERT_NO_FATAL_FAILURE(play({"TERM=tmux-256color"}));
    for (const char* command : {"#highlight {bright red on blue, bold} {orc}", "#highlight {256:208 on #102030, underline} {elf}",
                                "#highlight {0x1E} {dwarf}"}) {
        t.send_text(command);
        t.send_key("Enter");
    }
    // Only the last definition's message is awaited; the two typed before it are handled by then.
    ASSERT_TRUE(t.wait_for("{dwarf} is now highlighted 0x1E."));
    ASSERT_TRUE(game.send("an orc, an elf, a dwarf\r\n"));
    ASSERT_TRUE(t.wait_for("an orc, an elf, a dwarf"));
    int r = row_showing(t, "an orc, an elf, a dwarf");
    ASSERT_GE(r, 0);
    std::vector<std::string> colours = t.colour_rows();
    std::vector<pane_cell> cells = pane_cells(colours[static_cast<std::size_t>(r)]);
    ASSERT_GE(cells.size(), 23u);
    pane_cell orc = look(palette(9), palette(4));
    orc.bold = true;
    pane_cell elf = look(palette(208), palette(234));   // 234: the palette's nearest to #102030
    elf.underline = true;
    // The high digit 1 is blue in PC order and the low digit E is 8 + 6, bright plus yellow. PC
    // order swaps red and blue, so blue 1 becomes palette 4 and yellow 6 becomes palette 3.
    pane_cell dwarf = look(palette(3), palette(4));   // PC 0x1E: yellow (bold) on blue
    dwarf.bold = true;
    const std::string text = "an orc, an elf, a dwarf";
    for (std::size_t c = 0; c < text.size(); ++c) {
        // The words occupy cells 3 to 5, 11 to 13 and 18 to 22. The cells between them, commas
        // included, must stay plain, so no highlight may run past its word.
        pane_cell want = c >= 3 && c < 6 ? orc : c >= 11 && c < 14 ? elf : c >= 18 ? dwarf : look();
        want.ch = text.substr(c, 1);
        EXPECT_EQ(cells[c], want) << c << " in " << colours[r];
    }
    end_client(t);
}

// Strikethrough, double underline and overline reach a terminal whose description has them
// (tmux-256color: smxx and Smulx; overline by the tmux entry's known SGR), and are left out
// cleanly where it has not (screen: a double underline is drawn single, the rest plain).
TEST(colour_attributes_e2e, strikethrough_double_underline_and_overline) {
    struct {
        const char* term;
        const char* strike;  // what the pane's colours hold for each line, or "" for nothing extra
        const char* dunder;
        const char* over;
    } cases[] = {
        // (tmux's capture writes its two-digit codes 42 and 53 as 4:2 and 5:3.)
        {"tmux-256color", "\x1b[9m", "\x1b[4:2m", "\x1b[5:3m"},
        {"screen", "", "\x1b[4m", ""},
    };
    for (const auto& c : cases) {
        test_server game;
        ASSERT_NE(game.port, 0);
        tmux_session t;
        t.client_env = {std::string("TERM=") + c.term};
        ASSERT_TRUE(t.start());
        t.type_line("#session game 127.0.0.1 " + std::to_string(game.port));
        ASSERT_GE(game.accept_client(), 0);
        ASSERT_TRUE(game.send("\x1b[9mstruck\x1b[29m plain\r\n\x1b[21mdoubled\x1b[24m plain\r\n"
                              "\x1b[53mover\x1b[55m plain\r\nend\r\n"));
        ASSERT_TRUE(t.wait_for("end")) << c.term << t.dump();
        // The wait looks for text alone, so this gives any drawing still under way time to finish
        // before the colours are captured.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<std::string> colours = t.colour_rows();
        const std::vector<std::string> rows = t.rows();
        struct { const char* word; const char* code; } lines[] = {
            {"struck", c.strike}, {"doubled", c.dunder}, {"over", c.over}};
        for (const auto& l : lines) {
            const std::string text = std::string(l.word) + " plain";
            auto found = std::find(rows.begin(), rows.end(), text);
            // The row shows just the text: nothing stray is drawn around it.
            ASSERT_NE(found, rows.end()) << c.term << " " << l.word << t.dump();
            const std::string& r = colours[static_cast<std::size_t>(found - rows.begin())];
            std::size_t at = r.find(l.word);
            // Cuts the coloured row around the word: codes that turn the attribute on must be in
            // the first part, and none of them may appear in the second, where it has ended.
            std::string before = r.substr(0, at), after = r.substr(at + std::strlen(l.word));
            if (*l.code) {
                EXPECT_NE(before.find(l.code), std::string::npos) << c.term << " " << testing::PrintToString(r);
            }
            // Any of these codes other than the line's own must be absent before the word. On
            // "screen" this rules out all three, since the single underline expected there is not
            // in the list.
            for (const char* code : {"\x1b[9m", "\x1b[5:3m", "\x1b[4:2m"}) {
                if (std::string(code) != l.code) {
                    EXPECT_EQ(before.find(code), std::string::npos) << c.term << " " << testing::PrintToString(r);
                }
                EXPECT_EQ(after.find(code), std::string::npos) << c.term << " " << testing::PrintToString(r);
            }
        }
        // Rows that scroll keep the attribute, however the terminal was told to move them.
        std::string flood;
        for (int i = 1; i <= 60; ++i)
            flood += i % 3 == 0 ? "\x1b[9mS" + std::to_string(i) + "\x1b[29m\r\n" : "p" + std::to_string(i) + "\r\n";
        ASSERT_TRUE(game.send(flood));
        ASSERT_TRUE(t.wait_for_row(22, "S60")) << t.dump();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        colours = t.colour_rows();
        // The cells drawn again leave the cursor on the input row, where curses had it.
        EXPECT_EQ(t.cursor_row(), 24);
        EXPECT_EQ(t.cursor_col(), 0);
        // Typed without Enter, to show that input lands at the start of the input row and moves
        // the cursor by two.
        t.send_text("ok");
        ASSERT_TRUE(t.wait_for_row(24, "ok")) << t.dump();
        EXPECT_EQ(t.cursor_row(), 24);
        EXPECT_EQ(t.cursor_col(), 2);
        // Empties the input line again, or the "#end" typed later would follow "ok" on the same
        // line.
        t.send_key("C-u");
        for (int r = 0; r <= 22; ++r) {
            if (t.row(r).rfind("S", 0) != 0) continue;
            // Holds in both directions: the code must be present where the terminal has
            // strikethrough and absent where it has not. The colours were captured before "ok" was
            // typed, which changed only the input row.
            EXPECT_EQ(colours[static_cast<std::size_t>(r)].find("\x1b[9m") != std::string::npos, *c.strike != '\0')
                << c.term << " row " << r << " " << testing::PrintToString(colours[static_cast<std::size_t>(r)]);
        }
        t.type_line("#end");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}
