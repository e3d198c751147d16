/*
 * Runs outside commands as child processes to give tests real TLS. A shell script makes the
 * certificates in a temporary folder, and a socat process then uses one of them to decrypt
 * connections and pass them to a plain server. Children are polled against a deadline and killed
 * when they overrun, so a stuck command cannot hang the test. The certificates must outlive the
 * terminators that use them, because their destructor deletes the folder.
 */
#include "support/tls_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "support/test_server.h"

using peer_clock = std::chrono::steady_clock;

// Polls every 5 ms, as waitpid has no timeout of its own. The result -1 stands for both a waitpid
// error and a child that had to be killed.
int wait_child(pid_t pid, int timeout_ms) {
    auto deadline = peer_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0) return -1;
        if (peer_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be ignored, so this blocking wait ends soon; it reaps the child,
            // which would otherwise remain as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(5000);
    }
}

bool run_script(const std::string& script) {
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and stream buffers copied
        // from the test process, and 127 makes the parent return false.
        _exit(127);
    }
    if (child < 0) return false;
    int status = wait_child(child, 10000);
    // -1 is not a real wait status, so it is ruled out before the macros decode the value.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The openssl commands: an authority, and each server key with a request it signs (or the
// key signs itself). EC keys, because they are made at once.
static const char make_certificates[] = R"(set -e
cd "$1"
key() { openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2"; }
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=gorven-test-authority
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n' > local.ext
printf 'subjectAltName=DNS:other.example\n' > other.ext
key good localhost
openssl x509 -req -in good.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out good.pem -days 2 -extfile local.ext
key other_name other.example
openssl x509 -req -in other_name.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out other_name.pem -days 2 -extfile other.ext
key expired localhost
mkdir db && : > db/index.txt && echo 01 > db/serial
printf '[ca]\ndefault_ca=t\n[t]\ndatabase=db/index.txt\nserial=db/serial\nnew_certs_dir=db\ndefault_md=sha256\npolicy=p\n[p]\ncommonName=supplied\n' > ca.cnf
openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem -startdate 20200101000000Z -enddate 20200102000000Z -extfile local.ext
key self_signed localhost
openssl x509 -req -in self_signed.csr -signkey self_signed.key -out self_signed.pem -days 2 -extfile local.ext
)";

// When mkdtemp fails, dir stays empty and made false, so the destructor has nothing to remove.
// Otherwise made tells whether the whole script succeeded, since set -e stops it at a failing
// command.
test_certificates::test_certificates() {
    char pattern[] = "/tmp/gorven-tls-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = pattern;
    ca = dir + "/ca.pem";
    // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
    // closed before the shell opens it.
    std::ofstream(dir + "/make.sh") << make_certificates;
    made = run_script("sh '" + dir + "/make.sh' '" + dir + "' >/dev/null 2>&1");
}

test_certificates::~test_certificates() {
    if (!dir.empty()) run_script("rm -rf '" + dir + "'");
}

// True once something accepts TCP connections on 127.0.0.1:port.
static bool listening(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Takes a free port number, starts socat on it and probes until it accepts. If that takes over 2
// s, port stays 0, but pid is set and the destructor still stops the process.
tls_terminator::tls_terminator(const test_certificates& certs, const char* name, int backend_port) {
    if (!certs.ready()) return;
    int wanted = closed_loopback_port();
    std::string listen = "OPENSSL-LISTEN:" + std::to_string(wanted) + ",bind=127.0.0.1,reuseaddr,fork,verify=0,cert=" +
                         certs.cert(name) + ",key=" + certs.key(name);
    std::string forward = "TCP:127.0.0.1:" + std::to_string(backend_port);
    pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // its own group, so that the connections it forks stop with it
        if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
        execlp("socat", "socat", listen.c_str(), forward.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return;
    // Parent and child both set the group, so it exists whichever runs first, and the destructor
    // can signal it by negative pid.
    setpgid(pid, pid);
    auto deadline = peer_clock::now() + std::chrono::milliseconds(test_wait_max_ms);
    while (peer_clock::now() < deadline) {
        // The probe itself is one connection that socat forks for and then drops.
        if (listening(wanted)) {
            port = wanted;
            return;
        }
        usleep(10000);
    }
}

tls_terminator::~tls_terminator() {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    // On a timeout wait_child kills socat alone, so this second signal goes to the group to end
    // connections that ignored SIGTERM.
    if (wait_child(pid, test_wait_max_ms) == -1) kill(-pid, SIGKILL);
}
