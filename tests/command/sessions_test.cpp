// Sessions over real loopback connections: #session and its messages, the listing,
// #snoop, teardown, the lists a new session starts with, and typed lines on the wire.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command/parser.h"
#include "command/sessions.h"
#include "commands/sessions.h"
#include "console/cells.h"
#include "console/screen.h"
#include "lists/list.h"
#include "net/connection.h"
#include "session/session.h"
#include "support/fixture.h"
#include "support/test_server.h"

// Each test talks to its own loopback server, with the client's state set up by client_test. Tests
// open sessions through open, which keeps the client's session order and the server's connection
// numbers in step.
struct session_test : client_test {
    test_server server;
    // The number accept_client must give the next connection. Tests later use the same numbers to
    // ask about one connection, so whatever connects must be counted here: after opening a, b and
    // c, b is connection 1.
    int next_client = 0;

    std::string address() const { return "127.0.0.1 " + std::to_string(server.port); }
    // #session name address, for the current active session; the server accepts it.
    session_record* open(const std::string& name) {
        // The command gets the current session and returns the one to use from now on, so its
        // result has to be stored before the next command.
        active_session = cmd_session((name + " " + address()).c_str(), active_session);
        // These checks are EXPECT and not ASSERT because an ASSERT can only stand in a function
        // that returns void, and this one returns the session.
        EXPECT_TRUE(finish_connecting());
        EXPECT_EQ(server.accept_client(), next_client);
        ++next_client;
        EXPECT_NE(active_session, nullptr);
        return active_session;
    }
    static void clear_output() {
        // Both the cells and the screen are reset, so shown_lines afterwards holds only what the
        // next commands print.
        reset_cells();
        reset_screen();
    }
};

TEST_F(session_test, listing_runs_newest_first_with_marks) {
    cmd_session("", nullptr);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"#THESE SESSIONS HAS BEEN DEFINED:"});

    session_record* a = open("a");
    session_record* twelve = open("twelve_chars");
    open("b");
    a->snooped = 1;
    // An open temporary file is enough to earn the (logging) mark; the session's log_file owns it
    // from here.
    twelve->log_file.reset(std::tmpfile());
    twelve->snooped = 1;
    clear_output();
    cmd_session("", active_session);
    std::string addr = address();
    // Names are padded to ten columns, so "b" gets nine blanks, while the twelve characters of the
    // second name are not cut and run straight into the address. The last one opened is the active
    // one.
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{
                                 "#THESE SESSIONS HAS BEEN DEFINED:",
                                 "b         " + addr + " (active)",
                                 "twelve_chars" + addr + " (snooped) (logging)",
                                 "a         " + addr + " (snooped)",
                             }));
}

TEST_F(session_test, one_session_shown_lists_its_telnet_options) {
    session_record* mud = open("mud");
    open("other");
    // The server echoes, agrees to window size, terminal type and UTF-8, and compresses.
    std::string offers = "\xff\xfb\x01\xff\xfd\x1f\xff\xfd\x18\xff\xfb\x56\xff\xfb\x2a"
                         "\xff\xfa\x2a\x01;UTF-8\xff\xf0";
    ASSERT_TRUE(server.send(offers, 0));
    // The charset request comes last in the offers, so once its answer has reached the server the
    // options before it have been handled too, and the listing below is complete.
    ASSERT_TRUE(pump_session_until(mud, [&] { return server.read_from(0).find("\x02UTF-8") != std::string::npos; }));
    clear_output();
    // Options appear only when a session is asked for by name: mud's row in the full listing
    // further down ends at the address.
    cmd_session("mud", active_session);
    cmd_session("other", active_session);
    cmd_session("", active_session);
    std::string addr = address();
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{
                                 "mud       " + addr + " (telnet: echo naws ttype mccp2 charset=UTF-8)",
                                 "other     " + addr + " (active)",
                                 "#THESE SESSIONS HAS BEEN DEFINED:",
                                 "other     " + addr + " (active)",
                                 "mud       " + addr,
                             }));
}

TEST_F(session_test, session_command_messages) {
    struct row {
        std::string arg;                   // after "#session"; a session "here" exists
        std::vector<std::string> shown;
        // True if the row must put a new session at the head of the list and make it active; false
        // if "here" must be returned and stay the only session.
        bool creates;
    } cases[] = {
        {"c 127.0.0.1", {"#HEY! SPECIFY A PORT NUMBER WILL YOU?"}, false},
        {"c { }", {"#HEY! SPECIFY AN ADDRESS WILL YOU?"}, false},
        {"c {}", {"#THAT SESSION IS NOT DEFINED."}, false},
        {"zz", {"#THAT SESSION IS NOT DEFINED."}, false},
        {"here", {"here      " + address() + " (active)"}, false},
        {"here " + address(), {"#THERE'S A SESSION WITH THAT NAME ALREADY."}, false},
        {"Here " + address(), {"#Trying to connect..", "#Connected"}, true},  // names are case-sensitive
        {"{two words} {" + address() + "  }", {"#Trying to connect..", "#Connected"}, true},
        // A typo of tls connects nothing, not plain text without a word.
        {"p {" + address() + " tsl}",
         {"#UNKNOWN WORD 'tsl' AFTER THE PORT: ONLY tls OR tls-noverify MAY FOLLOW IT."}, false},
        {"p 127.0.0.1 70537", {"#THE PORT SHOULD BE A NUMBER FROM 1 TO 65535."}, false},
        {"p 127.0.0.1 5001abc", {"#THE PORT SHOULD BE A NUMBER."}, false},
    };
    // Each row starts from a reset client with just "here", so the length of the list shows
    // whether the row created a session. The server is not replaced between rows, which is why
    // next_client keeps counting.
    for (const auto& c : cases) {
        reset_client();
        session_record* here = open("here");
        clear_output();
        session_record* result = cmd_session(c.arg.c_str(), here);
        EXPECT_TRUE(finish_connecting());
        EXPECT_EQ(shown_lines(), c.shown) << c.arg;
        if (c.creates) {
            EXPECT_NE(result, here) << c.arg;
            EXPECT_EQ(active_session, result) << c.arg;
            EXPECT_EQ(session_list, result) << c.arg;
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->next, here) << c.arg;
            // The row connected without open, so its connection is accepted and counted here;
            // otherwise open would expect the wrong number in the next row.
            EXPECT_EQ(server.accept_client(), next_client++) << c.arg;
        } else {
            EXPECT_EQ(result, here) << c.arg;
            EXPECT_EQ(session_list->next, nullptr) << c.arg;
        }
    }
}

TEST_F(session_test, address_is_kept_as_typed) {
    // The braces make the padded text a single argument. The blanks must not stop the port from
    // being found, yet they stay in the stored address.
    std::string typed = "  127.0.0.1   " + std::to_string(server.port) + "   ";
    session_record* s = cmd_session(("mud {" + typed + "}").c_str(), nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->address, typed);
    EXPECT_EQ(s->name, "mud");
    EXPECT_EQ(find_session("mud"), s);
    EXPECT_EQ(find_session("Mud"), nullptr);
}

TEST_F(session_test, snoop_toggles_and_reports) {
    session_record* a = open("a");
    session_record* b = open("b");
    struct row { const char* arg; session_record* current; const char* shown; int a_snooped, b_snooped; } steps[] = {
        {"", nullptr, "#No session active => No snooping", 0, 0},
        {"b", b, "#Snooping session 'b'", 0, 1},
        {"b", b, "#Unsnooping session 'b'", 0, 0},
        {"", b, "#Snooping session 'b'", 0, 1},       // no argument: the current session
        {"a", b, "#Snooping session 'a'", 1, 1},
        {"{a}", b, "#Unsnooping session 'a'", 0, 1},
        {"zz", b, "#No session with that name!", 0, 1},
    };
    // The steps build on each other and must stay in this order: "{a}" unsnoops a only because the
    // row before snooped it, and b stays snooped from two rows earlier.
    for (const auto& st : steps) {
        clear_output();
        cmd_snoop(st.arg, st.current);
        EXPECT_EQ(shown_lines(), std::vector<std::string>{st.shown}) << st.arg;
        EXPECT_EQ(a->snooped, st.a_snooped) << st.arg;
        EXPECT_EQ(b->snooped, st.b_snooped) << st.arg;
    }
}

TEST_F(session_test, cleanup_unlinks_reports_and_closes) {
    // Opened in the order a, b, c, the list reads c, b, a, so ending b has to link c to a.
    session_record* a = open("a");
    session_record* b = open("b");
    session_record* c = open("c");
    clear_output();
    end_session(b);  // from the middle of the list
    EXPECT_EQ(session_list, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(active_session, c) << "cleanup leaves active_session alone";
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"#SESSION 'b' DIED."});
    EXPECT_TRUE(server.wait_for_close(1)) << "b's connection was closed";

    // active_session still points to c after this call, so activate_first_session must replace it
    // before anything uses it.
    end_session(c);  // the head
    EXPECT_EQ(session_list, a);
    EXPECT_TRUE(server.wait_for_close(2));
    active_session = activate_first_session();
    EXPECT_EQ(active_session, a);
    // The output was not cleared between the two endings, so b's line is still the first.
    EXPECT_EQ(shown_lines(),
              (std::vector<std::string>{"#SESSION 'b' DIED.", "#SESSION 'c' DIED.", "#SESSION 'a' ACTIVATED."}));
}

TEST_F(session_test, cleanup_accepts_only_the_not_a_socket_error) {
    session_record* s = open("mud");
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // The real socket is closed first, then the read end of a pipe takes its place, so that
    // end_session meets a valid descriptor that is no socket.
    close(s->socket);
    s->socket = pipe_fds[0];  // not a socket: closed without complaint
    end_session(s);
    active_session = nullptr;  // cleanup leaves that to its caller
    EXPECT_EQ(session_list, nullptr);
    // A second close can fail only if end_session already gave the descriptor back, so -1 is the
    // wanted result.
    EXPECT_EQ(close(pipe_fds[0]), -1) << "the descriptor was released";
    close(pipe_fds[1]);

    session_record* t = open("gone");
    close(t->socket);  // closing it again fails with another error: fatal
    EXPECT_EXIT(end_session(t), testing::ExitedWithCode(1), "ERROR: close in cleanup");
    // The death test ran end_session in a child process, so t still exists here with a stale
    // descriptor number, which must not be left for the teardown.
    t->socket = -1;
}

TEST_F(session_test, new_sessions_copy_the_common_lists) {
    list_insert(global_aliases.get(), "k", "kill %1");
    list_insert(global_actions.get(), "^You are hungry", "eat bread");
    session_record* a = open("a");
    session_record* b = open("b");
    // This is added after both sessions exist. If they shared a list with each other or with the
    // client, only_a would turn up in b or in the common aliases, and "later" in both sessions.
    list_insert(a->aliases.get(), "only_a", "x");
    list_insert(global_aliases.get(), "later", "y");
    for (session_record* s : {a, b}) {
        ASSERT_NE(list_find(s->aliases.get(), "k"), nullptr) << s->name;
        EXPECT_EQ(list_find(s->aliases.get(), "k")->value, "kill %1");
        EXPECT_NE(list_find(s->actions.get(), "^You are hungry"), nullptr) << s->name;
        EXPECT_EQ(list_find(s->aliases.get(), "later"), nullptr) << "copied at creation only";
    }
    EXPECT_EQ(list_find(b->aliases.get(), "only_a"), nullptr);
    EXPECT_EQ(list_find(global_aliases.get(), "only_a"), nullptr);
}

TEST_F(session_test, typed_lines_on_the_wire) {
    session_record* s = open("mud");
    // The rows share one session, so order matters: the #alias row sends nothing itself, but "k
    // orc" needs it to become "kill orc".
    struct row { const char* typed; std::string wire; } cases[] = {
        {"north", "north\n\r"},
        {"", "\n\r"},
        {"north;south", "north\n\rsouth\n\r"},
        {"#3 north", "north\n\rnorth\n\rnorth\n\r"},
        {"2n3e", "n\n\rn\n\re\n\re\n\re\n\r"},
        {"#alias {k} {kill %1}", ""},
        {"k orc", "kill orc\n\r"},
        {"say hello there", "say hello there\n\r"},
    };
    std::string total;
    for (const auto& c : cases) {
        active_session = run_input_line(c.typed, active_session);
        ASSERT_EQ(active_session, s) << c.typed;
        // Without the mark a line that sends nothing could not be told from one still on its way.
        // For the #alias row "@" is all that may arrive.
        write_to_mud("@", s);  // marks the end of what this line sent
        // The server keeps all it received, so the expected text grows too: after "north" it is
        // "north\n\r@\n\r", and the next row adds to that.
        total += c.wire + "@\n\r";
        ASSERT_TRUE(server.wait_for(total)) << c.typed << " sent " << testing::PrintToString(server.received[0]);
        EXPECT_EQ(server.received[0], total) << c.typed;
        // Taking over what really arrived keeps one wrong row from failing the rows after it.
        total = server.received[0];
    }
}
