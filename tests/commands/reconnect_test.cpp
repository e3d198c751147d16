// Reconnecting over loopback: an ended session opens again with its address and its own
// definitions, the messages of both commands, autoreconnect only after the server's drop,
// #zap stopping it, and the TLS word kept.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "commands/reconnect.h"
#include "console/cells.h"
#include "console/screen.h"
#include "lists/list.h"
#include "net/connection.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/test_server.h"
#include "support/tls_peer.h"

namespace {

// Each test gets its own loopback server, and the indexes passed to accept_client and drop count
// that server's connections from 0. The helpers use ASSERT, which leaves just the helper, so tests
// wrap the calls in ASSERT_NO_FATAL_FAILURE to stop as well.
struct reconnect_test : client_test {
    test_server server;
    std::string address() const { return "127.0.0.1 " + std::to_string(server.port); }
    // #session mud, accepted by the server as client index.
    void open_mud(int index) {
        // The braces keep host and port together as one argument.
        type_line("#session mud {" + address() + "}");
        ASSERT_EQ(server.accept_client(), index);
        ASSERT_NE(active_session, nullptr);
    }
    // The server closes client index; the passes run until the session has died.
    void drop(int index) {
        server.close_client(index);
        // Waits for an empty session_list, so it suits a test whose dropped session is the last
        // one open.
        ASSERT_TRUE(run_passes_until([] { return session_list == nullptr; }));
    }
    // Returns the lines of this one command: the screen is cleared first, and a connection the
    // command began is finished before the lines are read. It also serves commands that connect to
    // nothing, such as #autoreconnect, where finish_connecting must report true as well.
    static std::vector<std::string> typed(const std::string& line) {
        reset_client_screen();
        type_line(line);
        EXPECT_TRUE(finish_connecting());
        return shown_lines();
    }
    // Empties what shown_lines reports but keeps sessions, ended sessions and settings, which the
    // following steps build on.
    static void reset_client_screen() {
        reset_cells();
        reset_screen();
    }
};

}  // namespace

TEST_F(reconnect_test, a_dropped_session_opens_again_with_its_own_definitions) {
    // "common" is in the global list before the session opens, so the session starts with a copy.
    // "later" is added after the drop and tells kept lists from freshly copied ones.
    list_insert(global_aliases.get(), "common", "x");
    ASSERT_NO_FATAL_FAILURE(open_mud(0));
    type_line("#alias {k} {kill %1}");
    type_line("#highlight {bright red} {orc}");
    ASSERT_NO_FATAL_FAILURE(drop(0));
    // The alias was typed while the session was active, so it went into that session's list and
    // the global list must not have it.
    EXPECT_EQ(list_find(global_aliases.get(), "k"), nullptr);
    list_insert(global_aliases.get(), "later", "y");

    EXPECT_EQ(typed("#reconnect"), (std::vector<std::string>{"#Trying to connect..", "#Connected"}));
    ASSERT_EQ(server.accept_client(), 1);
    ASSERT_NE(active_session, nullptr);
    EXPECT_EQ(active_session->name, "mud");
    EXPECT_EQ(active_session->address, address());
    ASSERT_NE(list_find(active_session->aliases.get(), "k"), nullptr);
    EXPECT_EQ(list_find(active_session->aliases.get(), "k")->value, "kill %1");
    EXPECT_NE(list_find(active_session->aliases.get(), "common"), nullptr);
    EXPECT_EQ(list_find(active_session->aliases.get(), "later"), nullptr) << "its own lists, not new copies";
    EXPECT_NE(list_find(active_session->highlights.get(), "orc"), nullptr);
    // Tries the kept alias all the way through: orc fills %1, and "kill orc" must arrive on the
    // second connection, index 1.
    type_line("k orc");
    EXPECT_TRUE(server.wait_for("kill orc\n\r", 1));
    // Reconnected, it is no longer an ended session.
    EXPECT_EQ(typed("#reconnect"), std::vector<std::string>{"#No ended session to reconnect."});
}

TEST_F(reconnect_test, messages_of_both_commands) {
    // The steps run in order and each starts from the state the one before left. The wait of 12 s
    // survives "off", so the plain #autoreconnect after it comes back with 12 and not with the 5
    // of the first use. 0 switches off, and 301, "5s" and -1 are all refused with the same
    // message.
    struct { const char* line; std::vector<std::string> shown; } steps[] = {
        {"#reconnect", {"#No ended session to reconnect."}},
        {"#reconnect {mud}", {"#No ended session of that name."}},
        {"#autoreconnect", {"#Autoreconnect is now ON: a dropped session is tried again after 5 s."}},
        {"#autoreconnect", {"#Autoreconnect is now OFF."}},
        {"#autoreconnect 12", {"#Autoreconnect is now ON: a dropped session is tried again after 12 s."}},
        {"#autoreconnect off", {"#Autoreconnect is now OFF."}},
        {"#autoreconnect", {"#Autoreconnect is now ON: a dropped session is tried again after 12 s."}},
        {"#autoreconnect 0", {"#Autoreconnect is now OFF."}},
        {"#autoreconnect 301", {"#Autoreconnect waits 1 to 300 seconds (0 or off switches it off)."}},
        {"#autoreconnect 5s", {"#Autoreconnect waits 1 to 300 seconds (0 or off switches it off)."}},
        {"#autoreconnect -1", {"#Autoreconnect waits 1 to 300 seconds (0 or off switches it off)."}},
        {"#autoreconnect 300", {"#Autoreconnect is now ON: a dropped session is tried again after 300 s."}},
    };
    for (const auto& s : steps) EXPECT_EQ(typed(s.line), s.shown) << s.line;

    // A session of the name that is open again by hand is not opened twice.
    ASSERT_NO_FATAL_FAILURE(open_mud(0));
    // #zap leaves an ended session called mud, and the next open_mud puts a live one beside it
    // under the same name. #reconnect mud then has to refuse.
    type_line("#zap");
    ASSERT_NO_FATAL_FAILURE(open_mud(1));
    EXPECT_EQ(typed("#reconnect mud"), std::vector<std::string>{"#THERE'S A SESSION WITH THAT NAME ALREADY."});
}

TEST_F(reconnect_test, only_a_drop_by_the_server_is_tried_again_and_zap_stops_it) {
    type_line("#autoreconnect 1");
    ASSERT_NO_FATAL_FAILURE(open_mud(0));
    reset_client_screen();
    type_line("#zap");
    EXPECT_EQ(session_list, nullptr);
    // -1 means that no try is waiting, even though autoreconnect is on.
    EXPECT_EQ(autoreconnect_wait_ms(), -1) << "a zapped session waits for #reconnect";
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#ZZZZZZZAAAAAAAAPPPP!!!!!!!!! LET'S GET OUTTA HERE!!!!!!!!",
                                                       "#SESSION 'mud' DIED.", "#THERE'S NO ACTIVE SESSION NOW."}));

    ASSERT_NO_FATAL_FAILURE(open_mud(1));
    reset_client_screen();
    ASSERT_NO_FATAL_FAILURE(drop(1));
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#SESSION 'mud' DIED.", "#Reconnecting 'mud' in 1 s.",
                                                       "#THERE'S NO ACTIVE SESSION NOW."}));
    int wait = autoreconnect_wait_ms();
    // The wait counts down from 1000 ms. The lower bound leaves half a second for the passes that
    // noticed the drop, and the upper one a single millisecond of room.
    EXPECT_GT(wait, 500);
    EXPECT_LE(wait, 1001);
    // With no session left, #zap stops the wait instead of ending the client.
    EXPECT_EQ(typed("#zap"), std::vector<std::string>{"#Autoreconnect of 'mud' stopped."});
    EXPECT_EQ(autoreconnect_wait_ms(), -1);
    run_due_autoreconnects();
    EXPECT_EQ(session_list, nullptr);
    // Stopped, it still opens again by hand.
    type_line("#reconnect mud");
    // Index 2 is the third connection to this server, after the zapped and the dropped one.
    EXPECT_EQ(server.accept_client(), 2);
    EXPECT_NE(active_session, nullptr);
}

TEST_F(reconnect_test, a_due_try_that_is_refused_waits_twice_as_long) {
    type_line("#autoreconnect 1");
    ASSERT_NO_FATAL_FAILURE(open_mud(0));
    // The listening socket goes: every try is refused.
    ::close(server.listen_fd);
    // The system may hand the closed number to the next descriptor opened, so the server must not
    // go on holding it.
    server.listen_fd = -1;
    // The session's own connection outlives the listening socket, so the server can still drop it.
    ASSERT_NO_FATAL_FAILURE(drop(0));
    reset_client_screen();
    int wait = autoreconnect_wait_ms();
    ASSERT_GT(wait, 0);
    ::poll(nullptr, 0, wait);
    // 0 means a try is due now, as opposed to -1 for none waiting. The poll above, with no
    // descriptors, merely slept for the time that was left.
    EXPECT_EQ(autoreconnect_wait_ms(), 0);
    run_due_autoreconnects();
    EXPECT_EQ(session_list, nullptr);
    // The refusal is known before run_due_autoreconnects returns, so no passes of the main loop
    // are needed to see all three lines.
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Trying to connect..", "#ERROR - CONNECTION REFUSED.",
                                                       "#Reconnecting 'mud' in 2 s."}));
    // More than 1500 ms can't be left of a 1 s wait, so this proves that the doubled 2 s is in
    // force and not just announced.
    EXPECT_GT(autoreconnect_wait_ms(), 1500);
}

TEST(autoreconnect_next_wait, doubles_up_to_five_minutes) {
    // Doubling stops at 300 s: 149 gives 298, 150 reaches 300 exactly, 151 would give 302 and is
    // cut to 300, and 300 stays where it is.
    struct { int now, next; } cases[] = {{1, 2}, {2, 4}, {5, 10}, {149, 298}, {150, 300}, {151, 300}, {300, 300}};
    for (const auto& c : cases) EXPECT_EQ(autoreconnect_next_wait(c.now), c.next) << c.now;
}

TEST_F(reconnect_test, the_tls_word_of_the_address_is_kept) {
    test_certificates certs;
    ASSERT_TRUE(certs.ready()) << "openssl could not make the test certificates";
    // A write to a connection the other end has closed raises SIGPIPE, whose default action would
    // end the whole test program.
    std::signal(SIGPIPE, SIG_IGN);
    // The front takes the TLS connection and passes plain bytes on to server.port, so the test
    // server accepts and drops clients as in the other tests.
    tls_terminator front(certs, "self_signed", server.port);
    ASSERT_GT(front.port, 0) << "socat did not start";
    // The certificate is self-signed, so the address asks for TLS without verification. That third
    // word is what has to survive the reconnect.
    const std::string tls_address = "localhost " + std::to_string(front.port) + " tls-noverify";
    type_line("#session s {" + tls_address + "}");
    EXPECT_TRUE(finish_connecting());
    ASSERT_NE(active_session, nullptr);
    ASSERT_EQ(server.accept_client(), 0);
    ASSERT_NO_FATAL_FAILURE(drop(0));
    EXPECT_EQ(typed("#reconnect s"), (std::vector<std::string>{"#Trying to connect..", "#Connected"}));
    ASSERT_EQ(server.accept_client(), 1);
    ASSERT_NE(active_session, nullptr);
    // Both flags matter: had the word been lost, the session would be plain, and had it turned
    // into a verifying one, the self-signed certificate would not pass.
    EXPECT_TRUE(active_session->tls);
    EXPECT_FALSE(active_session->tls_verified);
    EXPECT_EQ(typed("#session s"), std::vector<std::string>{"s         " + tls_address + " (tls, not verified) (active)"});
}

// An automatic try that fails only after waiting (the game's accept queue is full, so the
// attempt times out) is tried again after twice the wait, as one refused at once is.
TEST_F(reconnect_test, an_autoreconnect_that_times_out_tries_again_after_twice_the_wait) {
    // This test uses a listener of its own, with a backlog of 0, in place of the fixture's server.
    test_server full(0);
    const std::string full_address = "127.0.0.1 " + std::to_string(full.port);
    type_line("#autoreconnect 1");
    type_line("#session mud {" + full_address + "}");
    EXPECT_TRUE(finish_connecting());
    // Accepting takes the first connection off the queue, so that the fillers below are what
    // occupies it.
    ASSERT_EQ(full.accept_client(), 0);
    type_line("#alias {k} {kill %1}");
    // Nobody is accepted any more: the queue of a listener with no backlog fills at once.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(full.port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a blocking connect would hang here as soon as the queue is full.
        // The results of connect are ignored for the same reason: some attempts stay pending.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // The descriptors stay open until the end of the test, since closing one would give up its
        // attempt.
        fillers.push_back(fd);
    }
    // Lowered once the first connection stands, so it governs the automatic try. The second
    // message is then due after about 1.3 s, 1 s of waiting and 0.3 s of connecting, well within
    // the 3 s limit of the loop below.
    connect_timeout_ms_setting = 300;
    full.close_client(0);
    EXPECT_TRUE(run_passes_until([] { return session_list == nullptr; }));
    // Reads the lines afresh on each call, because the passes keep adding to them.
    auto has = [](const std::string& text) {
        std::vector<std::string> lines = shown_lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("#Reconnecting 'mud' in 1 s."));
    // The try after a second is connecting, then times out; the next waits two seconds.
    auto start = std::chrono::steady_clock::now();
    // Whole passes are run here, since the try has to start, stay pending and time out from within
    // the main loop. The time limit turns a missing message into a failed check instead of an
    // endless loop.
    while (!has("#Reconnecting 'mud' in 2 s.") && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        main_loop_pass();
    EXPECT_TRUE(has("#Reconnecting 'mud' in 2 s."));
    EXPECT_TRUE(has("#CONNECTION TIMED OUT.")) << testing::PrintToString(shown_lines());
    for (int fd : fillers) close(fd);
    EXPECT_EQ(session_list, nullptr);
}
