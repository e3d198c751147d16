// The telnet layer over real loopback connections: data comes through whole whatever the
// read boundaries, offers get exactly their answers (and no loops), the terminal type
// cycle, character sets, echo handed to the server, and compressed streams.
#include "net/telnet.h"


#include <cstdio>
#include <string>
#include <vector>

#include "command/sessions.h"
#include "console/cells.h"
#include "console/terminal.h"
#include "console/headless.h"
#include "console/screen.h"
#include "app/main_loop.h"
#include "app/pipeline.h"
#include "base/settings.h"
#include "net/connection.h"
#include "session/session.h"
#include "support/deflate.h"
#include "support/fixture.h"
#include "support/test_server.h"

namespace {

// The escape byte is its own string because a hex escape in a literal swallows the hex digits
// after it: "\xffb" would not be 255 followed by 'b'.
const std::string iac = "\xff";
// Appending one char at a time keeps zero bytes, which a C string literal would lose: bytes({255,
// 250, 31, 0, 80}) is five bytes long.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// What a session showed, logged and answered for one delivery of a stream.
struct seen {
    std::vector<std::string> rows;  // output rows up to the output position
    std::string log;
    std::string replies;
    bool operator==(const seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of seen.
// PrintToString escapes the control bytes that would garble a failure message.
void PrintTo(const seen& s, std::ostream* os) {
    *os << testing::PrintToString(s.rows) << " log " << testing::PrintToString(s.log) << " replies "
        << testing::PrintToString(s.replies);
}

// One listening server serves all the connections of a test and numbers them from 0 in the order
// it accepts them. next_client is the number the next accept must return.
struct telnet_test : client_test {
    test_server server;
    int next_client = 0;

    // Checks next_client but does not advance it. A test that opens a second connection has to
    // raise the counter itself in between, or the accept check fails.
    session_record* open(const char* name = "mud") {
        std::string address = "127.0.0.1 " + std::to_string(server.port);
        session_record* s = open_session(name, address.c_str(), active_session);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(server.accept_client(), next_client);
        return s;
    }
    // Sends bytes in pieces of one read each, and lets the pipeline read each piece.
    void feed(session_record* s, int client, const std::string& bytes) {
        // A piece is at most recv_chunk bytes, and substr shortens the last one. The loop also
        // stops when a piece has ended the session, because s must not be used after that.
        for (std::size_t at = 0; at < bytes.size() && session_alive(s); at += recv_chunk) {
            std::string piece = bytes.substr(at, recv_chunk);
            ASSERT_TRUE(server.send(piece, client));
            // Without this wait the read could find part of the piece, and the read boundaries
            // under test would depend on loopback timing.
            ASSERT_TRUE(wait_pending(s, static_cast<int>(piece.size())));
            process_server_data(s);
            // As the main loop does: input the telnet layer held back is served before the next read.
            while (session_alive(s) && connection_input_held(s)) process_server_data(s);
        }
    }
    // A fresh session gets the pieces one after the other; its held line is then due.
    // (Replies expected are waited for; loopback may hand them over a little later.)
    seen deliver(const std::vector<std::string>& pieces, const std::string& replies = "") {
        reset_client();
        session_record* s = open();
        // Raised after open(), which compared the old value with the accepted number; client keeps
        // that number for the sends and reads below.
        int client = next_client++;
        std::FILE* log = std::tmpfile();
        // The session's log_file now owns the stream. The raw pointer is kept for reading the log
        // back and is good only as long as the session holds the stream.
        s->log_file.reset(log);
        // Taken after connecting, so the rows of the connect messages are left out of the result.
        int start_row = screen.out_row;
        for (const auto& piece : pieces) feed(s, client, piece);
        process_held_prompt(s);
        seen result;
        auto rows = output_rows();
        for (int r = start_row; r < screen.out_row; ++r) result.rows.push_back(rows[static_cast<std::size_t>(r)]);
        // A stdio stream needs a flush or a reposition between writing and reading. The rewind
        // also starts the reading at the first logged byte.
        std::fflush(log);
        std::rewind(log);
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, log)) > 0;) result.log.append(chunk, n);
        if (!replies.empty()) server.wait_for(replies, client);
        result.replies = server.read_from(client, 0);
        server.close_client(client);
        return result;
    }
};

TEST_F(telnet_test, data_comes_through_whole_at_any_read_boundary) {
    std::string all_commands;  // every two-byte command but the prompt marks, between letters
    // Twelve commands, each followed by an x, so the expected row is an 'a' and twelve x. 249 and
    // 239 are left out because they mark a prompt and have rows of their own in the table.
    for (int cmd : {241, 242, 243, 244, 245, 246, 247, 248, 240, 238, 237, 236}) all_commands += iac + char(cmd) + "x";
    // The payload is 2000 + 2 + 2998 = 5,000 bytes on the wire. The doubled 255 in the middle is
    // an escaped data byte, and the 't' run after it would spill into the output if it were taken
    // for the end.
    std::string big_sb = iac + "\xfa\xc9" + std::string(2000, 's') + iac + iac + std::string(2998, 't') + iac + "\xf0";
    // Screen and log are expected separately because they differ: a data byte 255 shows as a
    // no-break space but is logged raw. Streams with a NUL inside give their length, as in 6 for
    // "a\r\0b\r\n", since a plain literal would stop at the NUL.
    struct row {
        std::string stream;
        std::vector<std::string> rows;
        std::string log;
        std::string replies;
    } cases[] = {
        {"a" + iac + iac + "b\r\n", {"a\u00a0b"}, "a\xff" "b\r\n", ""},
        {"a" + all_commands + "\r\n", {"axxxxxxxxxxxx"}, "axxxxxxxxxxxx\r\n", ""},
        {"a" + iac + "\xfa\x18" + iac + "\xf0" "b\r\n", {"ab"}, "ab\r\n", ""},          // SB of 0 bytes
        {"a" + iac + "\xfa\x18\x01" + iac + "\xf0" "b\r\n", {"ab"}, "ab\r\n", ""},      // SB of 1 byte
        {"a" + big_sb + "b\r\n", {"ab"}, "ab\r\n", ""},                                   // SB of 5,000 bytes
        {std::string("a\r\0b\r\n", 6), {"a", "b"}, "a\rb\r\n", ""},                       // CR NUL is CR
        {std::string("a\0b\r\n", 5), {"ab"}, "ab\r\n", ""},                               // a bare NUL goes
        {"ab" + iac + "\xf9" "cd\r\n", {"ab", "cd"}, "abcd\r\n", ""},                     // GA marks a prompt
        {"> " + iac + "\xef" "x\n\ry\r\r\n", {">", "x", "y"}, "> x\n\ry\r\r\n", ""},   // EOR; CR CR LF is one line end
        {iac + "\xfb\x01" "hi" + iac + "\xfd\x05" "\r\n", {"hi"}, "hi\r\n", bytes({255, 253, 1, 255, 252, 5})},
        {"a" + iac + "\xfa\x18xx" + iac + "\xf1" "b\r\n", {"ab"}, "ab\r\n", ""},           // SB without its SE
        {"a" + iac + "\xfa\x56" + iac + "\xf0" "b\r\n", {"ab"}, "ab\r\n", ""},            // compression not agreed
    };
    for (const auto& c : cases) {
        const std::string& s = c.stream;
        seen expected{c.rows, c.log, c.replies};
        EXPECT_EQ(deliver({s}, c.replies), expected) << "whole " << testing::PrintToString(s);
        std::vector<std::string> singles;
        for (char b : s) singles.emplace_back(1, b);
        EXPECT_EQ(deliver(singles, c.replies), expected) << "byte by byte " << testing::PrintToString(s);
        // Both pieces are non-empty at every cut. The longest stream has 5,009 bytes and so takes
        // 5,008 deliveries, each on its own connection, which is why deliver closes its client at
        // the end.
        for (std::size_t cut = 1; cut < s.size(); ++cut) {
            seen got = deliver({s.substr(0, cut), s.substr(cut)}, c.replies);
            // Compared by hand instead of with EXPECT_EQ so that the loop can stop at the first
            // bad cut; one fault could otherwise be reported thousands of times.
            if (got != expected) {
                ADD_FAILURE() << "split at " << cut << " of " << testing::PrintToString(s) << ": "
                              << testing::PrintToString(got);
                break;
            }
        }
    }
}

TEST_F(telnet_test, offers_get_exactly_their_answers_and_no_loops) {
    session_record* s = open();
    // Width and height are two bytes each, high byte first: 0 80 is 80 columns and 0 23 is 23
    // rows.
    const std::string naws_80x23 = bytes({255, 250, 31, 0, 80, 0, 23, 255, 240});
    // The steps share one session and their order matters, since an answer depends on what earlier
    // steps switched on. In the offers 251 is WILL, 252 WONT, 253 DO and 254 DONT; DO 31 is
    // answered by WILL 31 and at once by the size.
    struct row { std::string offer; std::string answer; } script[] = {
        // TinyMUX's eight offers at connect.
        {bytes({255, 251, 25, 255, 253, 25, 255, 253, 3, 255, 253, 24, 255, 253, 31, 255, 253, 39, 255, 251, 42,
                255, 253, 42}),
         bytes({255, 253, 25, 255, 252, 25, 255, 251, 3, 255, 251, 24, 255, 251, 31}) + naws_80x23 +
             bytes({255, 252, 39, 255, 253, 42, 255, 251, 42})},
        // The same again: what is on stays on unanswered; the refused are refused again.
        {bytes({255, 251, 25, 255, 253, 25, 255, 253, 3, 255, 253, 24, 255, 253, 31, 255, 253, 39, 255, 251, 42,
                255, 253, 42}),
         bytes({255, 252, 25, 255, 252, 39})},
        {bytes({255, 251, 200, 255, 254, 200, 255, 252, 200}), bytes({255, 254, 200})},  // unknown: refused once
        {bytes({255, 252, 25}), bytes({255, 254, 25})},                                   // EOR off
        {bytes({255, 252, 25}), ""},                                                       // already off
        {bytes({255, 254, 31, 255, 254, 31}), bytes({255, 252, 31})},                      // NAWS off, once
    };
    // The server's record of received bytes grows over the whole connection, so the expected text
    // grows with it.
    std::string all;
    for (const auto& step : script) {
        all += step.answer;
        ASSERT_TRUE(server.send(step.offer));
        ASSERT_TRUE(wait_pending(s, static_cast<int>(step.offer.size())));
        process_server_data(s);
        if (!step.answer.empty()) {
            EXPECT_TRUE(server.wait_for(all)) << testing::PrintToString(step.offer);
        }
        // Full equality catches surplus answers, which the wait above would let pass. For a step
        // with an empty answer it checks that nothing was added.
        EXPECT_EQ(server.read_from(0, 20), all) << testing::PrintToString(step.offer);
    }
    // Options 3 and 24 are still on; 25 and 31 were switched off by the later steps.
    EXPECT_EQ(telnet_options_text(s->telnet), "sga ttype");
}

TEST_F(telnet_test, terminal_type_cycle_ends_repeating_the_capabilities) {
    session_record* s = open();
    std::string send = bytes({255, 250, 24, 1, 255, 240});
    // The 0 after the option number means IS, the reply to the 1 (SEND) in the request above.
    auto is = [](const std::string& name) { return bytes({255, 250, 24, 0}) + name + bytes({255, 240}); };
    ASSERT_TRUE(server.send(bytes({255, 253, 24}) + send));
    std::string expected = bytes({255, 251, 24}) + is("GORVEN");
    ASSERT_TRUE(pump_session_until(s, [&] { return server.read_from(0).size() >= expected.size(); }));
    // The number is a sum of bits: 15 is the base, 15 + 64 = 79 with a reader, 15 + 256 = 271 with
    // direct colour. The reader is off again in the last row, so its 64 is gone.
    struct row { bool direct; bool reader; const char* name; } cycle[] = {
        {false, false, "XTERM-256COLOR"}, {false, false, "MTTS 15"}, {false, true, "MTTS 79"}, {true, false, "MTTS 271"}};
    // The settings change between requests, so the client has to work out the number afresh for
    // each answer instead of repeating a stored one.
    for (const auto& c : cycle) {
        headless_caps.direct = c.direct;
        // A screen reader is bit 64 of the capabilities.
        line_mode.kind = c.reader ? line_mode_kind::reader : line_mode_kind::off;
        expected += is(c.name);
        ASSERT_TRUE(server.send(send));
        // Waiting for the length alone ends the wait even when the answer is wrong or too long;
        // the comparison after the loop then judges the content.
        EXPECT_TRUE(pump_session_until(s, [&] { return server.read_from(0).size() >= expected.size(); })) << c.name;
    }
    EXPECT_EQ(server.read_from(0), expected);
}

TEST_F(telnet_test, charset_takes_utf8_and_nothing_else) {
    // A request is byte 1, a separator of the server's choice, then names split by it. Byte 2
    // accepts and repeats the name as the server spelled it, so "utf-8" comes back in lower case
    // while the session stores "UTF-8"; byte 3 rejects. Byte 4 brings a table and 5 refuses it.
    struct row { std::string request; std::string answer; std::string charset; } cases[] = {
        {"\x01;ISO-8859-1;UTF-8;CP437", "\x02UTF-8", "UTF-8"},
        {"\x01 utf-8", "\x02utf-8", "UTF-8"},
        {"\x01[TTABLE]\x01;UTF-8", "\x02UTF-8", "UTF-8"},
        {"\x01;ISO-8859-1;US-ASCII", "\x03", ""},
        {"\x01", "\x03", ""},
        {"\x04\x01", "\x05", ""},  // a translation table is declined
    };
    for (const auto& c : cases) {
        // A fresh session for each row, because the refused requests expect an empty charset,
        // which one left from an earlier row would spoil.
        reset_client();
        session_record* s = open();
        int client = next_client++;
        std::string offer = bytes({255, 251, 42}) + iac + "\xfa\x2a" + c.request + iac + "\xf0";
        std::string expected = bytes({255, 253, 42}) + iac + "\xfa\x2a" + c.answer + iac + "\xf0";
        ASSERT_TRUE(server.send(offer, client));
        EXPECT_TRUE(pump_session_until(s, [&] { return server.read_from(client).size() >= expected.size(); }));
        EXPECT_EQ(server.read_from(client), expected) << testing::PrintToString(c.request);
        EXPECT_EQ(s->telnet.charset, c.charset) << testing::PrintToString(c.request);
        server.close_client(client);
    }
}

TEST_F(telnet_test, a_byte_255_sent_is_doubled) {
    session_record* s = open();
    // An undoubled 255 would make the server read the 'b' as a telnet command. The line end "\n\r"
    // is added by the client.
    write_to_mud("a\xff" "b", s);
    EXPECT_TRUE(server.wait_for("a\xff\xff" "b\n\r"));
}

// WILL 86 and then an empty subnegotiation of 86. Compression starts with the very next byte, so
// the deflated data has to follow directly.
const std::string start_compressing = bytes({255, 251, 86, 255, 250, 86, 255, 240});

TEST_F(telnet_test, a_compressed_stream_shows_the_plain_text) {
    // Several MB of numbered lines; the log shows whether every byte came through in order.
    std::string corpus;
    for (int i = 0; corpus.size() < 3 * 1024 * 1024; ++i) corpus += "line " + std::to_string(i) + " of the corpus\r\n";
    // The second case ends its compressed stream and goes on in plain text, so the client must
    // notice the end in the middle of a read and hand the rest on without inflating it.
    struct row { std::string stream; std::string plain; } cases[] = {
        {start_compressing + deflated(corpus, false), corpus},
        {start_compressing + deflated("inside\r\n", true) + "after, plain\r\n", "inside\r\nafter, plain\r\n"},
    };
    for (const auto& c : cases) {
        reset_client();
        session_record* s = open();
        int client = next_client++;
        std::FILE* log = std::tmpfile();
        s->log_file.reset(log);
        feed(s, client, c.stream);
        // Has to come before the log is read: the session owns the log stream, so the raw pointer
        // is of no use once the session is gone.
        ASSERT_TRUE(session_alive(s));
        EXPECT_TRUE(server.wait_for(bytes({255, 253, 86}), client));
        std::fflush(log);
        std::rewind(log);
        std::string logged;
        char chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, log)) > 0;) logged.append(chunk, n);
        EXPECT_EQ(logged.size(), c.plain.size());
        // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing megabytes of
        // text.
        EXPECT_TRUE(logged == c.plain) << "the inflated text differs";
        server.close_client(client);
    }
    reset_client();
    EXPECT_EQ(deliver({start_compressing + deflated("one\r\n", true) + "two\r\n"}).rows,
              (std::vector<std::string>{"one", "two"}));
}

TEST_F(telnet_test, a_small_compressed_read_is_inflated_a_bounded_piece_per_feed) {
    // 6 MB deflate to a few KB: one read of them must not become one pass that handles
    // millions of lines (or inflates megabytes of NULs) while the keyboard waits.
    std::string lines, nuls(6 * 1024 * 1024, '\0');
    while (lines.size() < 6 * 1024 * 1024) lines += "a\r\n";
    struct row { std::string sent, data; } cases[] = {{lines, lines}, {nuls + "end\r\n", "end\r\n"}};
    // telnet_feed is called directly here, without a session, so default facts take the place of
    // the client's.
    auto no_facts = [](const void*) { return telnet_client_facts{}; };
    for (const auto& c : cases) {
        std::string stream = start_compressing + deflated(c.sent, false);
        ASSERT_LT(stream.size(), static_cast<std::size_t>(recv_chunk));
        telnet_state state;
        std::string inflated;
        int feeds = 0;
        // The first pass hands over the whole stream; later passes give a null pointer and length
        // 0, which lets telnet_feed go on with the input that state still holds.
        for (const char* next = stream.data(); next == stream.data() || telnet_input_held(state); next = nullptr) {
            telnet_output out;
            telnet_feed(state, next, next ? stream.size() : 0, no_facts, nullptr, out);
            ASSERT_FALSE(out.compression_failed);
            ASSERT_LE(out.data.size(), 2 * telnet_inflate_max);
            inflated += out.data;
            // Ends the test if the state keeps reporting held input without making progress.
            ASSERT_LT(++feeds, 1000);
        }
        // The size check in the loop cannot see inflated NULs, as they are dropped from the
        // output. The number of feeds shows the bound for them too: at most 2 * telnet_inflate_max
        // bytes a feed means at least this many feeds.
        EXPECT_GE(feeds, static_cast<int>(c.sent.size() / (2 * telnet_inflate_max)));
        EXPECT_TRUE(inflated == c.data) << inflated.size() << " of " << c.data.size() << " bytes";
    }
}

TEST_F(telnet_test, a_damaged_stream_ends_only_its_session) {
    session_record* other = open("other");
    // The first session is client 0; without this step the accept check in the next open() would
    // still expect 0 instead of 1.
    ++next_client;
    session_record* s = open("mud");
    std::string damaged = deflated("some text\r\n", false);
    // Takes out six bytes and puts in seven, leaving the first two, where a zlib stream has its
    // header, so that the damage lies in the data behind it.
    damaged.replace(2, 6, "garbage");
    feed(s, 1, start_compressing + damaged);
    EXPECT_FALSE(session_alive(s));
    EXPECT_TRUE(session_alive(other));
    auto shown = shown_lines();
    int messages = 0;
    for (const auto& line : shown) messages += line == "#SESSION 'mud': THE COMPRESSED DATA IS DAMAGED.";
    EXPECT_EQ(messages, 1);
    // The raw bytes of the broken stream must not reach the screen as text.
    for (const auto& line : shown) EXPECT_EQ(line.find("garbage"), std::string::npos) << line;
    feed(other, 0, "still playing\r\n");
    EXPECT_EQ(shown_lines().back(), "still playing");
}

TEST_F(telnet_test, while_the_server_echoes_a_typed_line_is_not_shown_kept_or_logged) {
    session_record* s = open();
    std::FILE* log = std::tmpfile();
    s->log_file.reset(log);
    // Runs the main loop until the pushed keys are used up. The limit of 2000 passes keeps a key
    // that is not taken from hanging the test.
    auto type = [](const std::string& keys) {
        headless_push_keys(keys);
        for (int i = 0; i < 2000 && key_waiting(); ++i) main_loop_pass();
    };
    feed(s, 0, iac + "\xfb\x01" "Password: ");
    // The DO 1 answer shows that the client has taken up the server's echo; keys typed before that
    // could still be shown.
    EXPECT_TRUE(server.wait_for(bytes({255, 253, 1})));
    // The word is typed in two halves so that the input row can be checked while the line is
    // unfinished.
    type("sec");
    EXPECT_EQ(memory_row_text(input_row()), "") << "typed text is not shown";
    type("ret\r");
    EXPECT_TRUE(server.wait_for("secret\n\r"));
    type("again\r");  // the server still echoes: hidden too
    EXPECT_TRUE(server.wait_for("again\n\r"));
    EXPECT_EQ(s->history[0], "");

    // WONT 1 ends the server's echo. The line typed next must be shown in history and log again.
    feed(s, 0, iac + "\xfc\x01" "Welcome\r\n");
    EXPECT_TRUE(server.wait_for(bytes({255, 254, 1})));
    type("look\r");
    EXPECT_TRUE(server.wait_for("look\n\r"));
    EXPECT_EQ(s->history[0], "look");
    std::fflush(log);
    std::rewind(log);
    char got[256] = {};
    std::string logged(got, std::fread(got, 1, sizeof got, log));
    EXPECT_EQ(logged.find("secret"), std::string::npos);
    EXPECT_EQ(logged.find("again"), std::string::npos);
    // Shows that typed lines do reach the log in the normal state; without it the two checks above
    // would also pass if typing were not logged at all.
    EXPECT_NE(logged.find("look"), std::string::npos);
}

TEST_F(telnet_test, the_window_size_goes_out_on_agreement_and_on_request) {
    session_record* s = open();
    // A size sent here would stand in front of the expected bytes and fail the first wait or the
    // final count.
    connection_send_window_size(s);  // not agreed yet: nothing
    feed(s, 0, bytes({255, 253, 31}));
    std::string expected = bytes({255, 251, 31, 255, 250, 31, 0, 80, 0, 23, 255, 240});
    EXPECT_TRUE(server.wait_for(expected));
    connection_send_window_size(s);
    EXPECT_TRUE(server.wait_for(expected + bytes({255, 250, 31, 0, 80, 0, 23, 255, 240})));
    // The agreement gives 3 + 9 = 12 bytes and the request 9 more, so 21 in all; a size sent twice
    // would make it longer.
    EXPECT_EQ(server.read_from(0, 20).size(), expected.size() + 9);
}

}  // namespace
