// The client against a real game server nobody here wrote: TinyMUX on a loopback port, in
// a game folder of its own, with a fresh minimal database. The client opens a session,
// creates a character, talks, and sees the session die when the game closes it on QUIT;
// the same through a TLS terminator (socat) with certificates the test makes, and the
// certificates and handshakes that must open no session.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/test_server.h"
#include "support/tls_peer.h"

namespace fs = std::filesystem;

namespace {

const char* const mux_bin = "/usr/lib/tinymux/game/bin";
const char* const mux_share = "/usr/share/tinymux/game";

bool port_accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Processes started from the game folder (netmux and its slave helpers): their cwd is it.
std::vector<pid_t> processes_in(const fs::path& dir) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code link_ec;
        fs::path cwd = fs::read_symlink(entry.path() / "cwd", link_ec);
        if (!link_ec && cwd == dir) pids.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
    }
    return pids;
}

// One TinyMUX game in a temporary folder, ended by PID when the test is done.
struct mux_game {
    fs::path dir;
    int port = 0;
    pid_t pid = 0;

    bool start() {
        char templ[] = "/tmp/gorven-mux-XXXXXX";
        if (!::mkdtemp(templ)) return false;
        dir = fs::canonical(templ);
        std::error_code ec;
        for (const char* sub : {"bin", "text", "data", "logs"}) fs::create_directories(dir / sub, ec);
        for (const char* file : {"netmux", "slave", "stubslave", "libmux.so"})
            fs::create_symlink(fs::path(mux_bin) / file, dir / "bin" / file, ec);
        for (const auto& t : fs::directory_iterator(fs::path(mux_share) / "text", ec))
            fs::copy_file(t.path(), dir / "text" / t.path().filename(), ec);
        fs::copy_file(fs::path(mux_share) / "alias.conf", dir / "alias.conf", ec);

        port = closed_loopback_port();  // nothing listens there right now
        if (port == 0) return false;
        std::ofstream conf(dir / "netmux.conf");
        conf << "port " << port << "\n"
             << "ip_address 127.0.0.1\nhostnames no\ninclude alias.conf\n"
             << "input_database data/netmux.db\noutput_database data/netmux.db.new\n"
             << "crash_database data/netmux.db.CRASH\ngame_dir_file data/netmux.dir\n"
             << "game_pag_file data/netmux.pag\nmail_database data/mail.db\n"
             << "comsys_database data/comsys.db\ncommand_quota_max 10000\n"
             << "command_quota_increment 10000\noutput_limit 4194304\nconn_timeout 600\n"
             << "idle_timeout 0\npcreate_per_hour 10000\nsignal_action exit\n";
        conf.close();

        pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("logs/stdout.log", "w", stdout) ||
                !std::freopen("logs/stderr.log", "w", stderr))
                ::_exit(127);
            ::setenv("LD_LIBRARY_PATH", (dir / "bin").c_str(), 1);
            ::execl("bin/netmux", "bin/netmux", "-s", "-c", "netmux.conf", "-p", "netmux.pid", "-e", "logs",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // It starts in about 0.3 s; wait at most 2 s for its port.
        for (int i = 0; i < 100; ++i) {
            if (port_accepts(port)) return true;
            ::usleep(20000);
        }
        return false;
    }

    ~mux_game() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);  // saves and exits
            int status = 0;
            bool ended = false;
            for (int i = 0; i < 500 && !ended; ++i) {  // up to 10 s
                ended = ::waitpid(pid, &status, WNOHANG) == pid;
                if (!ended) ::usleep(20000);
            }
            if (!ended) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
        if (!dir.empty()) {
            for (pid_t helper : processes_in(dir)) ::kill(helper, SIGKILL);
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
};

bool tinymux_installed() { return ::access((std::string(mux_bin) + "/netmux").c_str(), X_OK) == 0; }

// Every game test starts from a fresh game of its own.
struct tinymux_e2e : testing::Test {
    mux_game game;
    void SetUp() override {
        if (!tinymux_installed())
            GTEST_SKIP() << "TinyMUX is not installed (apt-get install tinymux); the end-to-end game check needs it";
        ASSERT_TRUE(game.start()) << "netmux did not start on a loopback port; see its logs in " << game.dir;
    }
};

}  // namespace

TEST_F(tinymux_e2e, create_a_character_talk_and_quit) {
    tmux_session t;
    ASSERT_TRUE(t.start());
    t.type_line("#session mux 127.0.0.1 " + std::to_string(game.port));
    ASSERT_TRUE(t.wait_for("#Connected")) << t.dump();
    // The banner arrives in the same block as the eight telnet option offers and the
    // subnegotiations before it, which must leave no trace in front of its first line.
    ASSERT_TRUE(t.wait_for("creates a new character")) << "no connect screen from the game" << t.dump();
    bool banner_seen = false;
    for (const auto& row : t.rows()) {
        if (row.find("Welcome to TinyMUX") == std::string::npos) continue;
        banner_seen = true;
        EXPECT_EQ(row, "Welcome to TinyMUX");
    }
    EXPECT_TRUE(banner_seen);

    t.type_line("create Gorvtest secret42");
    ASSERT_TRUE(t.wait_for("Limbo")) << "the new character did not arrive in Limbo" << t.dump();
    t.type_line("say Hello from the loopback");
    // The client took UTF-8 when the game offered it, so the game quotes with curly marks.
    ASSERT_TRUE(t.wait_for("You say, \u201cHello from the loopback\u201d"))
        << "the game's answer is not on the screen" << t.dump();
    // What the game's offers came to.
    t.type_line("#session mux");
    EXPECT_TRUE(t.wait_for("(active) (telnet: sga eor naws ttype charset=UTF-8)")) << t.dump();

    t.type_line("QUIT");
    EXPECT_TRUE(t.wait_for("*** TinyMUX Disconnected ***"));
    EXPECT_TRUE(t.wait_for("#SESSION 'mux' DIED.")) << t.dump();
    EXPECT_TRUE(t.wait_for("#THERE'S NO ACTIVE SESSION NOW."));

    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

namespace {

// A TLS handshake through socat on a busy machine can take longer than a screen wait.
constexpr int handshake_wait_ms = 10000;

// The client started with only the test's authority trusted.
struct trusting_client {
    tmux_session t;
    explicit trusting_client(const test_certificates& certs) {
        setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);
        setenv("SSL_CERT_DIR", certs.dir.c_str(), 1);
    }
    ~trusting_client() {
        unsetenv("SSL_CERT_FILE");
        unsetenv("SSL_CERT_DIR");
    }
};

}  // namespace

TEST_F(tinymux_e2e, over_tls_a_character_is_created_and_plays) {
    test_certificates certs;
    ASSERT_TRUE(certs.ready()) << "openssl could not make the test certificates";
    tls_terminator front(certs, "good", game.port);
    ASSERT_GT(front.port, 0) << "socat did not start";

    trusting_client c(certs);
    tmux_session& t = c.t;
    ASSERT_TRUE(t.start());
    std::string address = "localhost " + std::to_string(front.port) + " tls";
    t.type_line("#session mux {" + address + "}");
    ASSERT_TRUE(t.wait_for("#Connected", handshake_wait_ms)) << t.dump();
    ASSERT_TRUE(t.wait_for("creates a new character", handshake_wait_ms))
        << "no connect screen through TLS" << t.dump();
    t.type_line("create Gorvtls secret42");
    ASSERT_TRUE(t.wait_for("Limbo")) << "the new character did not arrive in Limbo" << t.dump();
    t.type_line("say Hello through TLS");
    ASSERT_TRUE(t.wait_for("Hello through TLS")) << t.dump();
    t.type_line("#session");
    ASSERT_TRUE(t.wait_for("mux       " + address + " (tls) (active)")) << t.dump();

    t.type_line("QUIT");
    EXPECT_TRUE(t.wait_for("*** TinyMUX Disconnected ***")) << t.dump();
    EXPECT_TRUE(t.wait_for("#SESSION 'mux' DIED.")) << t.dump();
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST_F(tinymux_e2e, refused_certificates_open_nothing_and_tls_noverify_plays) {
    test_certificates certs;
    ASSERT_TRUE(certs.ready()) << "openssl could not make the test certificates";
    tls_terminator other(certs, "other_name", game.port), expired(certs, "expired", game.port),
        self(certs, "self_signed", game.port);
    ASSERT_TRUE(other.port && expired.port && self.port) << "socat did not start";

    trusting_client c(certs);
    tmux_session& t = c.t;
    ASSERT_TRUE(t.start());
    struct row { tls_terminator* front; std::string shown; } cases[] = {
        {&other, "#TLS WRONG NAME: hostname mismatch - try tls-noverify"},
        {&expired, "#TLS EXPIRED: certificate has expired - try tls-noverify"},
        {&self, "#TLS NOT TRUSTED: self-signed certificate - try tls-noverify"},
    };
    for (const auto& r : cases) {
        t.type_line("#session mux {localhost " + std::to_string(r.front->port) + " tls}");
        EXPECT_TRUE(t.wait_for(r.shown, handshake_wait_ms)) << t.dump();
    }
    t.type_line("#session");
    ASSERT_TRUE(t.wait_for("#THESE SESSIONS HAS BEEN DEFINED:"));
    EXPECT_FALSE(t.wait_for("mux       ", 300)) << "a refused certificate opened a session" << t.dump();

    std::string address = "localhost " + std::to_string(self.port) + " tls-noverify";
    t.type_line("#session mux {" + address + "}");
    ASSERT_TRUE(t.wait_for("creates a new character", handshake_wait_ms)) << t.dump();
    t.type_line("create Gorvself secret42");
    ASSERT_TRUE(t.wait_for("Limbo")) << t.dump();
    t.type_line("#session");
    EXPECT_TRUE(t.wait_for("mux       " + address + " (tls, not verified) (active)")) << t.dump();
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(tls_e2e, a_handshake_that_breaks_or_never_comes_leaves_the_client_running) {
    test_server hang_up, silent;  // the first takes the hello and hangs up; the second never accepts
    tmux_session t;
    ASSERT_TRUE(t.start());
    t.type_line("#session a {127.0.0.1 " + std::to_string(hang_up.port) + " tls}");
    ASSERT_EQ(hang_up.accept_client(), 0);
    EXPECT_TRUE(hang_up.wait_for(std::string("\x16\x03", 2)));  // a TLS handshake record
    hang_up.close_client();
    EXPECT_TRUE(t.wait_for("#TLS HANDSHAKE FAILED: unexpected eof while reading", handshake_wait_ms)) << t.dump();

    // A plain session whose game keeps talking while the handshake below waits.
    test_server chatty;
    t.type_line("#session c {127.0.0.1 " + std::to_string(chatty.port) + "}");
    ASSERT_EQ(chatty.accept_client(), 0);
    ASSERT_TRUE(t.wait_for("#Connected")) << t.dump();
    t.type_line("#snoop c");   // its text shows while another session is active
    ASSERT_TRUE(t.wait_for("#Snooping session 'c'")) << t.dump();

    auto start = std::chrono::steady_clock::now();
    const std::string b_address = "127.0.0.1 " + std::to_string(silent.port) + " tls";
    t.type_line("#session b {" + b_address + "}");
    t.type_line("#session");
    EXPECT_TRUE(t.wait_for("b         " + b_address + " (connecting) (active)")) << t.dump();
    // Typing shows on the input row at once, and the other game's text keeps arriving.
    auto typed = std::chrono::steady_clock::now();
    t.send_text("still typing");
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) shown = t.row(t.height - 1).find("still typing") != std::string::npos;
    auto typing_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - typed).count();
    EXPECT_TRUE(shown) << t.dump();
    EXPECT_LT(typing_ms, 100);
    t.send_key("Enter");   // to b: it waits with b's other sends, and goes with b
    for (int i = 0; i < 3; ++i) {
        std::string line = "c says " + std::to_string(i);
        ASSERT_TRUE(chatty.send(line + "\r\n"));
        EXPECT_TRUE(t.wait_for("c% " + line, 1000)) << t.dump();
    }
    EXPECT_TRUE(t.wait_for("#CONNECTION TIMED OUT.", 20000)) << t.dump();
    auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 14);
    EXPECT_LE(took, 17);
    // The client runs on: it still answers commands, and c is the active session again.
    t.type_line("#session");
    EXPECT_TRUE(t.wait_for("#THESE SESSIONS HAS BEEN DEFINED:")) << t.dump();
    EXPECT_TRUE(t.wait_for("c         127.0.0.1 " + std::to_string(chatty.port) + " (active)")) << t.dump();
    t.type_line("#end");
    EXPECT_EQ(t.wait_exit(), 0);
}
