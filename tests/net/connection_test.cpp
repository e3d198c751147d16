// The server connection over real loopback TCP: connecting and its failures, the bytes a
// read hands on, the bytes a send puts on the wire, and sends that fail or stall.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "console/cells.h"
#include "console/editor.h"
#include "console/headless.h"
#include "command/sessions.h"
#include "command/shutdown.h"
#include "console/screen.h"
#include "base/signals.h"
#include "net/connection.h"
#include "session/session.h"
#include "net/socket.h"
#include "support/fixture.h"
#include "support/test_server.h"

using std::chrono::steady_clock;

struct connection_test : client_test {
    test_server server;

    session_record* open(const char* name, int index = 0) {
        std::string address = "127.0.0.1 " + std::to_string(server.port);
        session_record* s = open_session(name, address.c_str(), active_session);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(server.accept_client(), index);
        return s;
    }
};

static long elapsed_ms(steady_clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - since).count());
}

TEST_F(connection_test, port_texts) {
    // The port is a number from 1 to 65535 and nothing else; after it only tls or
    // tls-noverify may follow, and nothing connects otherwise.
    const std::string port = std::to_string(server.port);
    const std::string range = "#THE PORT SHOULD BE A NUMBER FROM 1 TO 65535.";
    struct row { std::string port; bool connects; std::vector<std::string> shown; } cases[] = {
        {port, true, {"#Trying to connect..", "#Connected"}},
        {port + "  ", true, {"#Trying to connect..", "#Connected"}},
        {port + "abc def", false, {"#THE PORT SHOULD BE A NUMBER."}},
        {"5001abc", false, {"#THE PORT SHOULD BE A NUMBER."}},
        {std::to_string(server.port + 65536), false, {range}},
        {"70537", false, {range}},
        {"0", false, {range}},
        {"65536", false, {range}},
        {"99999999999999999999", false, {range}},
        {"abc", false, {"#THE PORT SHOULD BE A NUMBER."}},
        {port + " tsl", false, {"#UNKNOWN WORD 'tsl' AFTER THE PORT: ONLY tls OR tls-noverify MAY FOLLOW IT."}},
        {port + " tls extra", false, {"#UNKNOWN WORD 'extra' AFTER THE PORT: ONLY tls OR tls-noverify MAY FOLLOW IT."}},
        {port + " plain", false, {"#UNKNOWN WORD 'plain' AFTER THE PORT: ONLY tls OR tls-noverify MAY FOLLOW IT."}},
    };
    for (const auto& c : cases) {
        reset_client();
        session_record* s = connect_session("127.0.0.1", c.port.c_str());
        EXPECT_EQ(s != nullptr, c.connects) << c.port;
        EXPECT_EQ(shown_lines(), c.shown) << c.port;
        if (s) {
            EXPECT_GE(server.accept_client(), 0) << c.port;
        }
    }
    // A blank before the number (#session skips the blanks between host and port) is no number.
    EXPECT_EQ(connection_read_port(" 23").status, connect_status::port_not_a_number);
    // The words are read as the TLS words in any case.
    struct { const char* text; transport_kind kind; } words[] = {
        {"23 TLS", transport_kind::tls}, {"23 Tls-NoVerify", transport_kind::tls_noverify}, {"23", transport_kind::plain}};
    for (const auto& w : words) {
        port_text read = connection_read_port(w.text);
        EXPECT_EQ(read.status, connect_status::connected) << w.text;
        EXPECT_EQ(read.port, 23u) << w.text;
        EXPECT_EQ(read.kind, w.kind) << w.text;
    }
}

TEST_F(connection_test, localhost_is_looked_up) {
    ASSERT_NE(connect_session("localhost", std::to_string(server.port).c_str()), nullptr);
    EXPECT_GE(server.accept_client(), 0);
}

TEST_F(connection_test, refused_on_a_closed_port) {
    int port = closed_loopback_port();
    ASSERT_GT(port, 0);
    EXPECT_EQ(connect_session("127.0.0.1", std::to_string(port).c_str()), nullptr);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Trying to connect..", "#ERROR - CONNECTION REFUSED."}));
    EXPECT_EQ(sock_errno(), ECONNREFUSED);
}

TEST(connection, failure_messages_by_errno) {
    struct row { int err; const char* message; } cases[] = {
        {ENETUNREACH, "#ERROR - THE NETWORK IS NOT REACHABLE FROM THIS HOST."},
        {ECONNREFUSED, "#ERROR - CONNECTION REFUSED."},
        {EHOSTUNREACH, "#Couldn't connect"},
        {ETIMEDOUT, "#Couldn't connect"},
    };
    for (const auto& c : cases) EXPECT_STREQ(connect_failure_message(c.err), c.message) << c.err;
}

// Connects to the first of the addresses that answers within timeout_ms, stepping the
// connector as the client's main loop does: sock_ok with *fd, sock_timed_out or sock_failed.
static int connect_first(const std::vector<sock_address>& addresses, unsigned port, int timeout_ms, int* fd) {
    sock_connector connector;
    sock_connector_begin(connector, addresses, port, timeout_ms, connect_stagger_ms);
    for (;;) {
        int r = sock_connector_step(connector, fd);
        if (r != sock_would_block) return r;
        std::vector<pollfd> fds;
        for (int attempt : sock_connector_fds(connector)) fds.push_back({attempt, POLLOUT, 0});
        poll(fds.data(), fds.size(), std::max(1, sock_connector_wait_ms(connector)));
    }
}

// Fills the accept queue of a listener that never accepts, so further attempts hang
// in the handshake; true once an attempt has been seen to time out.
static bool fill_accept_queue(test_server& listener, std::vector<int>& fillers, const char* host = "127.0.0.1") {
    std::vector<sock_address> addresses = sock_lookup(host);
    for (int i = 0; i < 16; ++i) {
        int fd = -1;
        int r = connect_first(addresses, static_cast<unsigned>(listener.port), 150, &fd);
        if (r == sock_timed_out) return true;
        if (r != sock_ok) return false;
        fillers.push_back(fd);
    }
    return false;
}

TEST_F(connection_test, an_attempt_that_hangs_times_out) {
    test_server full(0);
    std::vector<int> fillers;
    ASSERT_TRUE(fill_accept_queue(full, fillers)) << "could not fill a loopback accept queue";
    connect_timeout_ms_setting = 300;
    auto start = steady_clock::now();
    EXPECT_EQ(connect_session("127.0.0.1", std::to_string(full.port).c_str()), nullptr);
    long took = elapsed_ms(start);
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 2000);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Trying to connect..", "#CONNECTION TIMED OUT."}));
    for (int fd : fillers) sock_close(fd);
}

TEST_F(connection_test, a_quit_signal_ends_a_hanging_attempt) {
    test_server full(0);
    std::vector<int> fillers;
    ASSERT_TRUE(fill_accept_queue(full, fillers)) << "could not fill a loopback accept queue";
    connect_timeout_ms_setting = 1500;
    std::string port = std::to_string(full.port);
    EXPECT_EXIT(
        {
            open_session("hang", ("127.0.0.1 " + port).c_str(), nullptr);
            quit_requested = 1;
            for (int pass = 0; pass < 1000; ++pass) main_loop_pass();
            std::_Exit(3);  // not reached when the quit handler ran
        },
        testing::ExitedWithCode(0), "");
    for (int fd : fillers) sock_close(fd);
}

// Runs this test binary filtered to one test inside a network namespace of its own: no
// network at all, or with hosts text, loopback up and that text as /etc/hosts (in a
// mount namespace of its own too). False when namespaces are not permitted here.
static bool run_in_own_namespace(const char* test_name, int* status, const char* hosts = nullptr,
                                 const char* resolv = nullptr) {
    pid_t probe = fork();
    if (probe == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
        execlp("unshare", "unshare", "-n", "-m", "true", static_cast<char*>(nullptr));
        _exit(127);
    }
    int probe_status = 0;
    if (probe < 0 || waitpid(probe, &probe_status, 0) != probe || !WIFEXITED(probe_status) ||
        WEXITSTATUS(probe_status) != 0)
        return false;

    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return false;
    self[len] = '\0';
    std::string filter = std::string("--gtest_filter=") + test_name;
    // The hosts text, or the name server text, goes in a file of its own bound over the system's.
    char hosts_path[] = "/tmp/gorven-hosts-XXXXXX";
    const char* bound = hosts ? hosts : resolv;
    const char* bound_over = hosts ? "/etc/hosts" : "/etc/resolv.conf";
    if (bound) {
        int fd = mkstemp(hosts_path);
        if (fd < 0) return false;
        bool written = write(fd, bound, std::strlen(bound)) == static_cast<ssize_t>(std::strlen(bound));
        close(fd);
        if (!written) return false;
    }
    pid_t child = fork();
    if (child == 0) {
        setenv("GORVEN_OWN_NETNS", "1", 1);
        if (bound)
            execlp("unshare", "unshare", "-n", "-m", "sh", "-c",
                   "ip link set lo up && mount --bind \"$0\" \"$1\" && exec \"$2\" \"$3\"", hosts_path, bound_over,
                   self, filter.c_str(), static_cast<char*>(nullptr));
        else
            execlp("unshare", "unshare", "-n", self, filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    bool started = child > 0;
    auto start = steady_clock::now();
    while (started) {
        pid_t done = waitpid(child, status, WNOHANG);
        if (done == child) break;
        if (elapsed_ms(start) > 5000) {
            kill(child, SIGKILL);
            waitpid(child, status, 0);
            *status = -1;
            break;
        }
        usleep(10000);
    }
    if (bound) unlink(hosts_path);
    return started;
}

TEST(connection, without_a_network) {
    if (!std::getenv("GORVEN_OWN_NETNS")) {
        int status = 0;
        if (!run_in_own_namespace("connection.without_a_network", &status))
            GTEST_SKIP() << "unshare -n is not permitted here; the lookup and unreachable checks need it";
        ASSERT_NE(status, -1) << "the run in its own network namespace did not finish in 5 s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed inside its own network namespace";
        return;
    }
    // Inside the namespace: no name server can answer and no route leads anywhere.
    struct row { const char* host; const char* port; std::vector<std::string> shown; } cases[] = {
        // The port is judged first: it needs no name server.
        {"no-such-host.invalid", "abc", {"#THE PORT SHOULD BE A NUMBER."}},
        {"no-such-host.invalid", "4000", {"#ERROR - UNKNOWN HOST."}},
        {"127.0.0.1", "4000", {"#Trying to connect..", "#ERROR - THE NETWORK IS NOT REACHABLE FROM THIS HOST."}},
        // A digit first but no numeric address: a name like any other.
        {"9.no-such-host.invalid", "4000", {"#ERROR - UNKNOWN HOST."}},
    };
    for (const auto& c : cases) {
        reset_client();
        EXPECT_EQ(connect_session(c.host, c.port), nullptr) << c.host;
        EXPECT_EQ(shown_lines(), c.shown) << c.host;
    }
    reset_client();
}

// Names only this test's hosts file knows: localhost for both families, a name that
// begins with a digit, one of IPv6 alone, and one whose IPv6 address has no route.
static const char both_families_hosts[] =
    "::1 localhost\n127.0.0.1 localhost\n127.0.0.1 3kingdoms.test\n::1 6only.test\n"
    "2001:db8::7 mixed.test\n127.0.0.1 mixed.test\n";

TEST(connection, both_families_and_every_host_name) {
    if (!std::getenv("GORVEN_OWN_NETNS")) {
        int status = 0;
        if (!run_in_own_namespace("connection.both_families_and_every_host_name", &status, both_families_hosts))
            GTEST_SKIP() << "unshare -n -m is not permitted here; the IPv6 and host-name checks need it";
        ASSERT_NE(status, -1) << "the run in its own network namespace did not finish in 5 s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed inside its own network namespace";
        return;
    }
    test_server v4(8, "127.0.0.1");
    ASSERT_GT(v4.port, 0);
    test_server v6(8, "::1", v4.port);  // the same port on the other family
    ASSERT_GT(v6.port, 0);
    const std::vector<std::string> connected = {"#Trying to connect..", "#Connected"};
    struct row { const char* host; bool with_v6; test_server* answers; std::vector<std::string> shown; } cases[] = {
        {"::1", true, &v6, connected},
        {"[::1]", true, &v6, connected},
        {"6only.test", true, &v6, connected},
        {"localhost", true, &v6, connected},
        {"127.0.0.1", true, &v4, connected},
        {"3kingdoms.test", true, &v4, connected},  // a name, though it begins with a digit
        // With ::1 closed, localhost's IPv6 address is refused and its IPv4 one wins.
        {"localhost", false, &v4, connected},
        {"6only.test", false, nullptr, {"#Trying to connect..", "#ERROR - CONNECTION REFUSED."}},
        {"[127.0.0.1]", false, nullptr, {"#ERROR - UNKNOWN HOST."}},  // brackets are for IPv6
    };
    for (const auto& c : cases) {
        reset_client();
        test_server* other = c.answers == &v4 ? &v6 : &v4;
        if (!c.with_v6 && v6.listen_fd >= 0) {
            close(v6.listen_fd);
            v6.listen_fd = -1;
        }
        std::size_t before = c.answers ? c.answers->clients.size() : 0;
        std::size_t other_before = other->clients.size();
        session_record* s = connect_session(c.host, std::to_string(v4.port).c_str());
        EXPECT_EQ(shown_lines(), c.shown) << c.host;
        EXPECT_EQ(s != nullptr, c.answers != nullptr) << c.host;
        if (c.answers) {
            EXPECT_GE(c.answers->accept_client(), static_cast<int>(before)) << c.host;
        }
        EXPECT_EQ(other->accept_client(50), -1) << c.host << ": the other family was connected too";
        EXPECT_EQ(other->clients.size(), other_before) << c.host;
    }
    // Both addresses of mixed.test fail, each for its own reason: the message is the one
    // of the address tried last (2001:db8::7 has no route here, loopback refuses).
    std::vector<sock_address> order = sock_lookup("mixed.test");
    ASSERT_EQ(order.size(), 2u);
    reset_client();
    EXPECT_EQ(connect_session("mixed.test", std::to_string(closed_loopback_port()).c_str()), nullptr);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Trying to connect..",
                                                       order.back().family == AF_INET6
                                                           ? "#ERROR - THE NETWORK IS NOT REACHABLE FROM THIS HOST."
                                                           : "#ERROR - CONNECTION REFUSED."}));
    reset_client();
}

TEST(connection, happy_eyeballs_moves_on_from_a_hanging_address) {
    if (!std::getenv("GORVEN_OWN_NETNS")) {
        int status = 0;
        if (!run_in_own_namespace("connection.happy_eyeballs_moves_on_from_a_hanging_address", &status,
                                  both_families_hosts))
            GTEST_SKIP() << "unshare -n -m is not permitted here; the IPv6 checks need it";
        ASSERT_NE(status, -1) << "the run in its own network namespace did not finish in 5 s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed inside its own network namespace";
        return;
    }
    // localhost tries ::1 first; there the handshake hangs in a full accept queue.
    test_server v4(8, "127.0.0.1");
    ASSERT_GT(v4.port, 0);
    test_server v6(0, "::1", v4.port);
    std::vector<int> fillers;
    ASSERT_TRUE(fill_accept_queue(v6, fillers, "::1")) << "could not fill a loopback accept queue";
    reset_client();
    connect_timeout_ms_setting = 1500;
    auto start = steady_clock::now();
    session_record* s = connect_session("localhost", std::to_string(v4.port).c_str());
    long took = elapsed_ms(start);
    EXPECT_NE(s, nullptr);
    EXPECT_GE(took, connect_stagger_ms - 20);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(v4.accept_client(), 0);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Trying to connect..", "#Connected"}));
    // With every address hanging, the one time-out covers them all.
    close(v4.listen_fd);
    v4.listen_fd = -1;
    test_server v4_full(0, "127.0.0.1", v6.port);
    std::vector<int> more;
    ASSERT_TRUE(fill_accept_queue(v4_full, more)) << "could not fill a loopback accept queue";
    reset_client();
    connect_timeout_ms_setting = 600;
    start = steady_clock::now();
    EXPECT_EQ(connect_session("localhost", std::to_string(v6.port).c_str()), nullptr);
    took = elapsed_ms(start);
    EXPECT_GE(took, 550);
    EXPECT_LT(took, 1200);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Trying to connect..", "#CONNECTION TIMED OUT."}));
    for (int f : fillers) sock_close(f);
    for (int f : more) sock_close(f);
    reset_client();
}

// The name server of this test's namespace: a port on its loopback that never answers, each
// question given up after a second.
static const char silent_name_server[] = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";

TEST(connection, a_name_server_that_never_answers_holds_nothing) {
    if (!std::getenv("GORVEN_OWN_NETNS")) {
        int status = 0;
        if (!run_in_own_namespace("connection.a_name_server_that_never_answers_holds_nothing", &status, nullptr,
                                  silent_name_server))
            GTEST_SKIP() << "unshare -n -m is not permitted here; the silent name server needs it";
        ASSERT_NE(status, -1) << "the run in its own network namespace did not finish in 5 s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed inside its own network namespace";
        return;
    }
    int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    reset_client();
    connect_timeout_ms_setting = 600;
    // The lookup waits on the name server for seconds; #session does not.
    auto start = steady_clock::now();
    type_line("#session s {silent.test 4000}");
    EXPECT_LT(elapsed_ms(start), 200);
    ASSERT_NE(active_session, nullptr);
    EXPECT_NE(active_session->connecting, nullptr);
    headless_push_keys("abc");
    long typed_at = -1;
    for (int pass = 0; pass < 100000 && session_list != nullptr && elapsed_ms(start) < 3000; ++pass) {
        main_loop_pass();
        if (typed_at < 0 && std::strcmp(editor.input_line, "abc") == 0) typed_at = elapsed_ms(start);
    }
    long ended_at = elapsed_ms(start);
    EXPECT_EQ(session_list, nullptr);
    EXPECT_GE(typed_at, 0);
    EXPECT_LT(typed_at, 500);
    EXPECT_GE(ended_at, 550);
    EXPECT_LT(ended_at, 1500);
    EXPECT_EQ(shown_lines(), std::vector<std::string>{"#CONNECTION TIMED OUT."});
    close(silent);
    reset_client();
}

TEST(connection, socket_number_zero_is_never_handed_out) {
    int saved_stdin = dup(0);
    ASSERT_GE(saved_stdin, 0);
    close(0);
    int fd = sock_open_stream(AF_INET);
    dup2(saved_stdin, 0);
    close(saved_stdin);
    EXPECT_GT(fd, 0);
    if (fd > 0) sock_close(fd);
}

TEST_F(connection_test, a_read_hands_on_the_data_and_a_close_reads_as_closed) {
    session_record* s = open("mud");
    struct row { std::string sent; std::string data; } cases[] = {
        {std::string(recv_chunk, 'a'), std::string(recv_chunk, 'a')},
        {"\xff\xfb\x03" "x\xff\xf1y", "xy"},  // WILL SGA is answered, NOP vanishes
        {std::string("n\0ul", 4), "nul"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(server.send(c.sent));
        ASSERT_TRUE(wait_pending(s, static_cast<int>(c.sent.size())));
        telnet_output out;
        EXPECT_EQ(receive_from_mud(s, out), read_result::data);
        EXPECT_EQ(out.data, c.data);
    }
    EXPECT_TRUE(server.wait_for("\xff\xfd\x03"));
    server.close_client();
    ASSERT_TRUE(wait_readable(s));
    telnet_output out;
    EXPECT_EQ(receive_from_mud(s, out), read_result::closed);
}

TEST_F(connection_test, sends_put_exact_bytes_on_the_wire) {
    session_record* s = open("mud");
    write_to_mud("north", s);
    write_to_mud("", s);
    send_to_mud("ab\0c", 4, s);
    write_to_mud(std::string(1100, 'L').c_str(), s);  // longer than callers pass: cut, not overrun
    s->charset = charset_kind::latin1;
    write_to_mud("caf\xc3\xa9 \xc3\xbf", s);   // é is 0xE9 in Latin-1; ÿ is 0xFF, doubled
    // The text is tested eight bytes at a time, then byte by byte: é in either part is found.
    write_to_mud("abcdefgh\xc3\xa9", s);
    write_to_mud("abcdefghijklmn\xc3\xa9", s);
    s->charset = charset_kind::utf8;
    write_to_mud(("\xc3\xa9" + std::string(1100, 'u')).c_str(), s);
    std::string expected = std::string("north\n\r\n\rab\0c", 13) + std::string(1025, 'L') + "\n\r" +
                           "caf\xe9 \xff\xff\n\r" + "abcdefgh\xe9\n\r" + "abcdefghijklmn\xe9\n\r" + "\xc3\xa9" +
                           std::string(1023, 'u') + "\n\r";
    EXPECT_TRUE(server.wait_for(expected));
    EXPECT_EQ(server.read_from(0, 50), expected);
    EXPECT_EQ(s->broken, 0);
}

TEST_F(connection_test, a_short_send_does_not_wait_for_the_last_to_be_acknowledged) {
    session_record* s = open("mud");
    int nodelay = 0;
    socklen_t size = sizeof nodelay;
    ASSERT_EQ(getsockopt(s->socket, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
    EXPECT_NE(nodelay, 0);
}

TEST_F(connection_test, held_sends_leave_in_order_at_the_release) {
    session_record* one = open("one", 0);
    session_record* two = open("two", 1);
    connection_hold_sends();
    connection_hold_sends();   // holds nest
    write_to_mud("north", one);
    write_to_mud("say hi", two);
    send_to_mud("\xff", 1, one);
    write_to_mud("south", one);
    connection_release_sends();
    EXPECT_EQ(server.read_from(0, 50), "");
    EXPECT_EQ(server.read_from(1, 0), "");
    connection_release_sends();
    EXPECT_TRUE(server.wait_for("north\n\r\xff\xffsouth\n\r", 0));
    EXPECT_TRUE(server.wait_for("say hi\n\r", 1));
    write_to_mud("after", one);   // not held: at once
    EXPECT_TRUE(server.wait_for("south\n\rafter\n\r", 0));
    EXPECT_EQ(one->held_sends, "");
}

TEST_F(connection_test, a_release_keeps_young_sends_until_the_next_plain_send) {
    session_record* s = open("mud");
    connection_hold_sends();
    write_to_mud("old", s);
    usleep(30000);
    connection_release_sends(20);   // waited long enough: sent
    EXPECT_TRUE(server.wait_for("old\n\r"));
    connection_hold_sends();
    write_to_mud("young", s);
    connection_release_sends(60000);
    EXPECT_EQ(server.read_from(0, 50), "old\n\r");
    write_to_mud("typed", s);   // a send outside a hold takes what waits along, first
    EXPECT_TRUE(server.wait_for("old\n\ryoung\n\rtyped\n\r"));
}

TEST_F(connection_test, held_sends_go_out_when_many_wait_or_the_session_ends) {
    session_record* s = open("mud");
    connection_hold_sends();
    std::string line(100, 'x'), expected;
    while (expected.size() < held_send_flush_bytes) {
        write_to_mud(line.c_str(), s);
        expected += line + "\n\r";
    }
    EXPECT_TRUE(server.wait_for(expected));   // without a release
    write_to_mud("quit", s);
    end_session(s);
    connection_release_sends();
    EXPECT_TRUE(server.wait_for(expected + "quit\n\r"));
    EXPECT_TRUE(server.wait_for_close());
    EXPECT_EQ(server.received[0], expected + "quit\n\r");
}

TEST_F(connection_test, a_failed_send_ends_the_session_not_the_client) {
    session_record* older = open("older", 0);
    session_record* s = open("mud", 1);
    server.reset_client(1);
    // The reset reaches the client at once on loopback, but allow a few sends for it.
    for (int i = 0; i < 200 && !s->broken; ++i) {
        write_to_mud("look", s);
        usleep(5000);
    }
    ASSERT_EQ(s->broken, 1) << "a send to a reset connection never failed";
    write_to_mud("more", s);  // nothing more is tried, and no SIGPIPE ends the process
    reset_cells();
    reset_screen();
    reap_broken_sessions();
    EXPECT_EQ(active_session, older);
    EXPECT_EQ(session_list, older);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#SESSION 'mud' DIED.", "#SESSION 'older' ACTIVATED."}));
}

TEST_F(connection_test, a_send_that_stalls_ends_the_session_in_bounded_time) {
    session_record* s = open("mud");
    send_timeout_ms_setting = 2000;
    // The server never reads: 5 MB cannot leave, and sending them does not wait for that.
    // (A send that waited would take the whole time-out; half of it leaves room for a
    // sanitizer build on a busy machine.)
    static const std::string block(64 * 1024, 'x');
    auto start = steady_clock::now();
    for (int i = 0; i < 80; ++i) send_to_mud(block.data(), block.size(), s);
    EXPECT_LT(elapsed_ms(start), send_timeout_ms_setting / 2);
    EXPECT_EQ(s->broken, 0);
    EXPECT_TRUE(connection_sends_waiting(s));
    // Once the socket has taken nothing for the send time-out, the session is broken.
    EXPECT_TRUE(finish_sends(5000));
    EXPECT_EQ(s->broken, 1);
    EXPECT_GE(elapsed_ms(start), send_timeout_ms_setting);
    EXPECT_LT(elapsed_ms(start), send_timeout_ms_setting + 2500);
    reset_cells();
    reset_screen();
    reap_broken_sessions();
    EXPECT_EQ(session_list, nullptr);
    EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#SESSION 'mud' DIED.", "#THERE'S NO ACTIVE SESSION NOW."}));
}

// At the client's end what still waits for room in a socket gets a short wait: a server
// that reads gets every line, one that does not holds the end no longer than that wait.
TEST_F(connection_test, the_end_waits_briefly_for_what_is_still_to_be_sent) {
    struct row { bool server_reads; int lines; } cases[] = {{true, 100}, {false, 8000}};
    for (const auto& c : cases) {
        reset_client();
        test_server game;
        std::string address = "127.0.0.1 " + std::to_string(game.port);
        session_record* s = open_session("mud", address.c_str(), nullptr);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(game.accept_client(), 0);
        int small = 4096;
        ASSERT_EQ(setsockopt(game.clients[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
        ASSERT_EQ(setsockopt(s->socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
        std::string expected;
        for (int i = 0; i < c.lines; ++i) {
            std::string line = "line " + std::to_string(i) + " " + std::string(500, 'x');
            write_to_mud(line.c_str(), s);
            expected += line + "\n\r";
        }
        ASSERT_TRUE(connection_sends_waiting(s)) << "the socket took everything at once";
        auto start = steady_clock::now();
        pid_t client = fork();
        if (client == 0) {
            exit_client(nullptr, 0, false);   // the client's end, as #end has it
        }
        ASSERT_GT(client, 0);
        if (c.server_reads) {
            usleep(30000);   // the end has begun to wait
            EXPECT_TRUE(game.wait_for(expected, 0, 2000));
            EXPECT_EQ(game.received[0].size(), expected.size());
        }
        int status = -1;
        EXPECT_EQ(waitpid(client, &status, 0), client);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (!c.server_reads) {
            EXPECT_GE(elapsed_ms(start), end_send_wait_ms - 20);
            EXPECT_LT(elapsed_ms(start), 1500);
        }
    }
}

TEST_F(connection_test, lines_sent_just_before_the_end_reach_a_server_that_sent_more) {
    // The server reads slowly (a small receive buffer), so the client's last lines still wait
    // in its send queue when the session ends, and the server's last bytes are unread: the
    // close must not reset the connection, or the server never gets those lines.
    session_record* s = open("mud");
    int small = 4096;
    ASSERT_EQ(setsockopt(server.clients[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    ASSERT_TRUE(server.send("more text the client never reads\r\n"));
    ASSERT_TRUE(wait_pending(s, 10));
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        std::string line = "line " + std::to_string(i) + " " + std::string(90, 'x');
        write_to_mud(line.c_str(), s);
        expected += line + "\n\r";
    }
    end_session(s);
    EXPECT_TRUE(server.wait_for(expected));
    EXPECT_EQ(server.received[0].size(), expected.size());
}
