#pragma once
// TLS for tests: certificates made with the openssl command in a temporary folder, and a
// real TLS terminator (socat) on 127.0.0.1 in front of a plain TCP server. Everything is
// removed or stopped (by its own PID) when the object goes, within a bounded time.
//
//   test_certificates certs;                   // certs.ready() when openssl made them all
//   setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);
//   tls_terminator front(certs, "good", backend.port);   // TLS on front.port
#include <sys/types.h>

#include <string>

// An authority (ca.pem) and server certificates with their keys, each "<name>.pem" and
// "<name>.key": good (localhost, 127.0.0.1, ::1; signed by the authority), other_name (for
// other.example), expired (localhost; valid only in 2020) and self_signed (localhost).
struct test_certificates {
    std::string dir;  // the folder, empty when it could not be made
    std::string ca;   // the authority's certificate
    bool made = false;

    test_certificates();
    ~test_certificates();
    test_certificates(const test_certificates&) = delete;
    test_certificates& operator=(const test_certificates&) = delete;

    bool ready() const { return made; }
    std::string cert(const char* name) const { return dir + "/" + name + ".pem"; }
    std::string key(const char* name) const { return dir + "/" + name + ".key"; }
};

// socat listening for TLS on 127.0.0.1:port with certificate name, passing every
// connection on to 127.0.0.1:backend_port in plain TCP.
struct tls_terminator {
    int port = 0;    // 0 when it did not start listening within 2 s
    pid_t pid = -1;

    tls_terminator(const test_certificates& certs, const char* name, int backend_port);
    ~tls_terminator();  // stops socat and the connections it forked
    tls_terminator(const tls_terminator&) = delete;
    tls_terminator& operator=(const tls_terminator&) = delete;
};

// Runs a shell script with a 10 s bound; true when it exited 0.
bool run_script(const std::string& script);
// Waits up to timeout_ms for the child pid to end (then kills it); its wait status, or -1.
int wait_child(pid_t pid, int timeout_ms);
