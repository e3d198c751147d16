#pragma once
// A connection under way: the name looked up, the TCP attempts, then the TLS handshake when
// one was asked for.
// It belongs to its session until it ends; net/connection drives it a step at a time.
#include <chrono>
#include <memory>
#include <string>

#include "net/lookup.h"
#include "net/socket.h"
#include "net/tls.h"

// How the word after the port number asks a connection to run.
enum class transport_kind { plain, tls, tls_noverify };

struct connect_job {
    std::shared_ptr<host_lookup> lookup;  // the name being looked up (before the attempts)
    unsigned port = 0;
    sock_connector connector;   // the TCP attempts (while fd is -1)
    std::string host;           // for the certificate check and SNI
    transport_kind kind = transport_kind::plain;
    int fd = -1;                // the connected socket, during the handshake
    tls_link* tls = nullptr;    // the handshake under way
    bool wants_read = false;    // ... waits for the socket to become readable (else writable)
    std::chrono::steady_clock::time_point deadline;  // connecting gives up then, lookup and handshake included
};

// Closes whatever the job holds and frees it (null is allowed).
void connect_job_free(connect_job* job);
