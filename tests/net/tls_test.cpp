// Sessions over TLS against a real terminator (socat) and a small OpenSSL server in a child
// process, with certificates the test makes: which certificates open a session and what
// the others say, data both ways through TLS (compressed too), handshakes that fail or
// never finish, and the ways a TLS session ends.
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "base/signals.h"
#include "net/connection.h"
#include "session/session.h"
#include "support/deflate.h"
#include "support/fixture.h"
#include "support/test_server.h"
#include "support/tls_peer.h"

namespace {

using tls_clock = std::chrono::steady_clock;

const std::string noverify_hint = " - try tls-noverify";

struct tls_test : client_test {
    test_certificates certs;
    test_server backend;

    void SetUp() override {
        client_test::SetUp();
        std::signal(SIGPIPE, SIG_IGN);  // as the client's start-up does
        ASSERT_TRUE(certs.ready()) << "openssl could not make the test certificates";
        // Only the test's authority is trusted.
        setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);
        setenv("SSL_CERT_DIR", certs.dir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SSL_CERT_FILE");
        unsetenv("SSL_CERT_DIR");
        client_test::TearDown();
    }

    // Opens session s through the terminator; the backend has accepted its connection.
    void open_through(const tls_terminator& front) {
        ASSERT_GT(front.port, 0) << "socat did not start";
        open_with("localhost " + std::to_string(front.port) + " tls");
        ASSERT_NE(active_session, nullptr);
        ASSERT_GE(backend.accept_client(), 0);
    }

    // Types #session with the address and returns what the screen showed.
    std::vector<std::string> open_with(const std::string& address) {
        reset_client();
        type_line("#session s {" + address + "}");
        EXPECT_TRUE(finish_connecting());
        return shown_lines();
    }
};

TEST_F(tls_test, the_certificate_decides_whether_a_session_opens) {
    tls_terminator good(certs, "good", backend.port), other(certs, "other_name", backend.port),
        expired(certs, "expired", backend.port), self(certs, "self_signed", backend.port);
    ASSERT_TRUE(good.port && other.port && expired.port && self.port) << "socat did not start";
    const std::vector<std::string> opened = {"#Trying to connect..", "#Connected"};
    auto refused = [](const std::string& message) {
        return std::vector<std::string>{"#Trying to connect..", message};
    };
    struct row { std::string host; tls_terminator* front; std::string word; std::vector<std::string> shown;
                 std::string mark; } cases[] = {
        {"localhost", &good, "tls", opened, " (tls)"},
        {"127.0.0.1", &good, "tls", opened, " (tls)"},
        {"localhost", &other, "tls", refused("#TLS WRONG NAME: hostname mismatch" + noverify_hint), ""},
        {"127.0.0.1", &other, "tls", refused("#TLS WRONG NAME: IP address mismatch" + noverify_hint), ""},
        {"localhost", &expired, "tls", refused("#TLS EXPIRED: certificate has expired" + noverify_hint), ""},
        {"localhost", &self, "tls", refused("#TLS NOT TRUSTED: self-signed certificate" + noverify_hint), ""},
        {"localhost", &self, "tls-noverify", opened, " (tls, not verified)"},
        {"localhost", &expired, "TLS-NOVERIFY", opened, " (tls, not verified)"},
        {"localhost", &other, "tls-noverify", opened, " (tls, not verified)"},
    };
    for (const auto& c : cases) {
        std::string address = c.host + " " + std::to_string(c.front->port) + " " + c.word;
        EXPECT_EQ(open_with(address), c.shown) << address;
        if (c.mark.empty()) {
            EXPECT_EQ(session_list, nullptr) << address;
            continue;
        }
        ASSERT_NE(active_session, nullptr) << address;
        int client = backend.accept_client();
        ASSERT_GE(client, 0) << address;
        // Data both ways, and the listing keeps the address as typed with its mark.
        ASSERT_TRUE(backend.send("Welcome through TLS\r\n", client));
        EXPECT_TRUE(run_passes_until([] {
            return !shown_lines().empty() && shown_lines().back() == "Welcome through TLS";
        })) << address;
        type_line("north");
        EXPECT_TRUE(backend.wait_for("north\n\r", client)) << address;
        type_line("#session");
        std::vector<std::string> lines = shown_lines();
        EXPECT_EQ(lines.back(), "s         " + address + c.mark + " (active)") << address;
        type_line("#zap");
        EXPECT_TRUE(backend.wait_for_close(client)) << address;
    }
}

TEST_F(tls_test, a_record_larger_than_one_read_is_served_from_what_tls_holds) {
    tls_terminator front(certs, "good", backend.port);
    open_through(front);
    if (HasFatalFailure()) return;
    // One send of 40 lines (3 KB) reaches the client as one record: after the first read
    // of 512 bytes the rest is inside TLS, and the socket shows nothing more.
    std::string block;
    for (int i = 0; i < 40; ++i) block += "line " + std::to_string(i) + std::string(70, '.') + "\r\n";
    ASSERT_TRUE(backend.send(block));
    std::string last = "line 39" + std::string(70, '.');
    EXPECT_TRUE(run_passes_until([&] { return !shown_lines().empty() && shown_lines().back() == last; }));
}

TEST_F(tls_test, a_compressed_stream_inside_tls_shows_the_plain_text) {
    tls_terminator front(certs, "good", backend.port);
    open_through(front);
    if (HasFatalFailure()) return;
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    active_session->log_file.reset(log);
    std::string corpus;
    for (int i = 0; corpus.size() < 256 * 1024; ++i) corpus += "line " + std::to_string(i) + " of the corpus\r\n";
    // WILL COMPRESS2, then the subnegotiation that starts the compressed stream.
    const std::string start_compressing = "\xff\xfb\x56\xff\xfa\x56\xff\xf0";
    ASSERT_TRUE(backend.send(start_compressing + deflated(corpus, false)));
    std::string last = corpus.substr(corpus.rfind("line "), corpus.size() - corpus.rfind("line ") - 2);
    EXPECT_TRUE(run_passes_until([&] { return !shown_lines().empty() && shown_lines().back() == last; }, 20000));
    EXPECT_TRUE(backend.wait_for("\xff\xfd\x56")) << "no DO COMPRESS2 came back through TLS";
    std::fflush(log);
    std::rewind(log);
    std::string logged;
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, log)) > 0;) logged.append(chunk, n);
    EXPECT_TRUE(logged == corpus) << "the inflated text differs (" << logged.size() << " of " << corpus.size() << ")";
}

// The number the client gives for its terminal in the third terminal-type answer.
int mtts_through(test_server& server, int client) {
    const std::string send_type = "\xff\xfa\x18\x01\xff\xf0";  // SB TERMINAL-TYPE SEND SE
    server.send("\xff\xfd\x18" + send_type + send_type + send_type, client);  // DO TERMINAL-TYPE
    run_passes_until([&] { return server.read_from(client).find("MTTS ") != std::string::npos; });
    const std::string& got = server.read_from(client);
    std::size_t at = got.find("MTTS ");
    return at == std::string::npos ? -1 : std::atoi(got.c_str() + at + 5);
}

TEST_F(tls_test, the_terminal_type_answer_tells_the_server_about_tls) {
    type_line("#session plain {127.0.0.1 " + std::to_string(backend.port) + "}");
    ASSERT_EQ(backend.accept_client(), 0);
    int plain = mtts_through(backend, 0);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(plain & 2048, 0);
    tls_terminator front(certs, "good", backend.port);
    ASSERT_GT(front.port, 0) << "socat did not start";
    type_line("#session secure {localhost " + std::to_string(front.port) + " tls}");
    EXPECT_TRUE(finish_connecting());
    ASSERT_EQ(backend.accept_client(), 1);
    EXPECT_EQ(mtts_through(backend, 1), plain | 2048);
}

TEST_F(tls_test, a_quit_signal_ends_a_handshake_that_hangs) {
    test_server silent;  // connects (the queue takes it) but never answers the hello
    std::string port = std::to_string(silent.port);
    EXPECT_EXIT(
        {
            type_line("#session s {127.0.0.1 " + port + " tls}");
            quit_requested = 1;
            // The handshake waits in the main loop, which looks at the signal every pass.
            for (int i = 0; i < 10; ++i) main_loop_pass();
            std::_Exit(3);  // not reached when the quit handler ran
        },
        testing::ExitedWithCode(0), "");
}

// How the small TLS server in a child process behaves once it has accepted.
enum class peer_act { hang_up_in_handshake, speak_plain_text, greet_then_read, greet_then_close, greet_then_garbage };

// Accepts one connection on listen_fd and acts; exits 0 when it went as planned (for
// greet_then_read: the client ended with the TLS closing alert), 1 when not, 2 on set-up.
[[noreturn]] void run_peer(int listen_fd, const test_certificates& certs, peer_act act) {
    int fd = accept(listen_fd, nullptr, nullptr);
    if (fd < 0) _exit(2);
    char buffer[4096];
    if (act == peer_act::hang_up_in_handshake) {
        ssize_t got = read(fd, buffer, sizeof buffer);  // the client's hello, then away
        close(fd);
        _exit(got > 0 ? 0 : 1);
    }
    if (act == peer_act::speak_plain_text) {
        const char text[] = "Welcome! This game speaks plain telnet only.\r\n";
        bool sent = write(fd, text, sizeof text - 1) > 0;
        ssize_t got = read(fd, buffer, sizeof buffer);
        close(fd);
        _exit(sent && got >= 0 ? 0 : 1);
    }
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_chain_file(context, certs.cert("good").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, certs.key("good").c_str(), SSL_FILETYPE_PEM) != 1)
        _exit(2);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) _exit(2);
    const char greeting[] = "Hello over TLS\r\n";
    if (SSL_write(ssl, greeting, sizeof greeting - 1) <= 0) _exit(2);
    if (act == peer_act::greet_then_close) {
        SSL_shutdown(ssl);
    } else if (act == peer_act::greet_then_garbage) {
        // Bytes that are no TLS record at all, straight onto the socket.
        const char junk[] = "\x17\x03\x03\x00\x05junk!";
        if (write(fd, junk, sizeof junk - 1) <= 0) _exit(2);
    }
    int n = 0;
    do n = SSL_read(ssl, buffer, sizeof buffer); while (n > 0);
    bool alert = SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN;
    _exit(act != peer_act::greet_then_read || alert ? 0 : 1);
}

pid_t start_peer(test_server& listener, const test_certificates& certs, peer_act act) {
    pid_t pid = fork();
    if (pid == 0) run_peer(listener.listen_fd, certs, act);
    return pid;
}

TEST_F(tls_test, failed_handshakes_open_nothing_within_the_time_out) {
    struct row { peer_act act; bool answers; std::string shown; } cases[] = {
        {peer_act::hang_up_in_handshake, true, "#TLS HANDSHAKE FAILED: unexpected eof while reading"},
        {peer_act::speak_plain_text, true, "#TLS HANDSHAKE FAILED: wrong version number"},
        {peer_act::hang_up_in_handshake, false, "#CONNECTION TIMED OUT."},  // nobody ever answers
    };
    for (const auto& c : cases) {
        test_server listener;
        pid_t peer = c.answers ? start_peer(listener, certs, c.act) : 0;
        ASSERT_GE(peer, 0);
        auto start = tls_clock::now();
        reset_client();
        // A peer that answers fails the handshake long before the time-out; one that
        // never answers takes the whole time-out, and not much more.
        connect_timeout_ms_setting = c.answers ? 5000 : 600;
        type_line("#session s {127.0.0.1 " + std::to_string(listener.port) + " tls}");
        EXPECT_TRUE(finish_connecting());
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(tls_clock::now() - start).count();
        EXPECT_EQ(shown_lines(), (std::vector<std::string>{"#Trying to connect..", c.shown}));
        EXPECT_EQ(session_list, nullptr);
        EXPECT_LT(took, c.answers ? 4000 : 1500);
        if (!c.answers) {
            EXPECT_GE(took, 550);
        }
        if (peer > 0) {
            int status = wait_child(peer, test_wait_max_ms);
            EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.shown;
        }
        // The client goes on: a plain session on another server opens as before.
        test_server plain;
        type_line("#session p {127.0.0.1 " + std::to_string(plain.port) + "}");
        EXPECT_TRUE(finish_connecting());
        EXPECT_EQ(shown_lines().back(), "#Connected");
    }
}

TEST_F(tls_test, a_tls_session_ends_like_a_closed_connection) {
    struct row { peer_act act; const char* typed; std::vector<std::string> last_shown; } cases[] = {
        // #zap sends the closing alert: the server sees an orderly end.
        {peer_act::greet_then_read, "#zap",
         {"#ZZZZZZZAAAAAAAAPPPP!!!!!!!!! LET'S GET OUTTA HERE!!!!!!!!", "#SESSION 's' DIED.",
          "#THERE'S NO ACTIVE SESSION NOW."}},
        {peer_act::greet_then_close, "", {"Hello over TLS", "#SESSION 's' DIED.", "#THERE'S NO ACTIVE SESSION NOW."}},
        {peer_act::greet_then_garbage, "",
         {"Hello over TLS", "#TLS ERROR: decryption failed or bad record mac", "#SESSION 's' DIED.",
          "#THERE'S NO ACTIVE SESSION NOW."}},
    };
    for (const auto& c : cases) {
        test_server listener;
        pid_t peer = start_peer(listener, certs, c.act);
        ASSERT_GT(peer, 0);
        open_with("localhost " + std::to_string(listener.port) + " tls");
        ASSERT_NE(active_session, nullptr) << c.typed;
        EXPECT_TRUE(run_passes_until([] {
            std::vector<std::string> lines = shown_lines();
            return std::find(lines.begin(), lines.end(), "Hello over TLS") != lines.end();
        }));
        if (*c.typed) type_line(c.typed);
        EXPECT_TRUE(run_passes_until([] { return session_list == nullptr; })) << c.typed;
        std::vector<std::string> lines = shown_lines();
        ASSERT_GE(lines.size(), c.last_shown.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.last_shown.size()), lines.end()),
                  c.last_shown);
        int status = wait_child(peer, test_wait_max_ms);
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.typed;
    }
}

}  // namespace
