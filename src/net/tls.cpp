#include "net/tls.h"

// OpenSSL behind the client's own calls. Each link has its own context, so the trust
// store is read when the link is made (and SSL_CERT_FILE / SSL_CERT_DIR as they are then).
// The socket is non-blocking throughout: every wait is a poll against a deadline, and a
// read that finds half a record says so instead of blocking. No secret is ever written
// anywhere: there is no key log, and the reasons are OpenSSL's error texts only.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/socket.h"

struct tls_link {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    int fd = -1;
    bool sound = false;  // handshake done and no fatal error since: the closing alert may go
    std::string error;
};


// OpenSSL's reason for the failure that SSL_get_error reported as kind, emptying its queue.
static std::string openssl_reason(int kind) {
    unsigned long code = ERR_get_error();
    std::string reason;
    if (code != 0) {
        const char* text = ERR_reason_error_string(code);
        if (text) {
            reason = text;
        } else {
            char buffer[256];
            ERR_error_string_n(code, buffer, sizeof buffer);
            reason = buffer;
        }
    } else if (kind == SSL_ERROR_SYSCALL && errno != 0) {
        reason = std::strerror(errno);
    } else if (kind == SSL_ERROR_SYSCALL) {
        reason = "connection closed";
    } else {
        reason = "unknown error";
    }
    ERR_clear_error();
    return reason;
}

static tls_failure failure_of_verify_result(long result) {
    switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return tls_failure::expired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return tls_failure::wrong_name;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return tls_failure::not_trusted;
    default:
        return tls_failure::certificate;
    }
}

// The host as the certificate names it: an IPv6 address without its brackets.
static std::string bare_host(const char* host) {
    std::size_t len = std::strlen(host);
    if (len >= 2 && host[0] == '[' && host[len - 1] == ']') return std::string(host + 1, len - 2);
    return host;
}

tls_link* tls_open(int fd, const char* host, bool verify, std::string* reason) {
    ERR_clear_error();
    auto* link = new tls_link;
    link->fd = fd;
    link->context = SSL_CTX_new(TLS_client_method());
    bool ok = link->context && SSL_CTX_set_min_proto_version(link->context, TLS1_2_VERSION) == 1;
    // The system's trust store; a missing one only means that nothing will be trusted.
    if (ok && verify) SSL_CTX_set_default_verify_paths(link->context);
    if (ok) ok = (link->ssl = SSL_new(link->context)) != nullptr;
    if (ok) {
        SSL_set_mode(link->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_set_verify(link->ssl, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
        ok = SSL_set_fd(link->ssl, fd) == 1;
    }
    std::string name = bare_host(host);
    if (ok && sock_is_numeric_host(host)) {
        // SNI carries names only; an address is checked against the certificate's IP entries.
        if (verify) ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(link->ssl), name.c_str()) == 1;
    } else if (ok) {
        ok = SSL_set_tlsext_host_name(link->ssl, name.c_str()) == 1;
        if (ok && verify) {
            SSL_set_hostflags(link->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            ok = SSL_set1_host(link->ssl, name.c_str()) == 1;
        }
    }
    if (ok) {
        SSL_set_connect_state(link->ssl);
        return link;
    }
    *reason = openssl_reason(SSL_ERROR_SSL);
    tls_close(link);
    return nullptr;
}

tls_step tls_handshake_step(tls_link* link, tls_outcome* why) {
    ERR_clear_error();
    errno = 0;
    int r = SSL_connect(link->ssl);
    if (r == 1) {
        link->sound = true;
        return tls_step::done;
    }
    int kind = SSL_get_error(link->ssl, r);
    if (kind == SSL_ERROR_WANT_READ) return tls_step::want_read;
    if (kind == SSL_ERROR_WANT_WRITE) return tls_step::want_write;
    long verified = SSL_get_verify_result(link->ssl);
    if (SSL_get_verify_mode(link->ssl) != SSL_VERIFY_NONE && verified != X509_V_OK) {
        ERR_clear_error();
        *why = {failure_of_verify_result(verified), X509_verify_cert_error_string(verified)};
    } else {
        *why = {tls_failure::handshake, openssl_reason(kind)};
    }
    return tls_step::failed;
}

int tls_read(tls_link* link, char* buffer, std::size_t count) {
    ERR_clear_error();
    errno = 0;
    int n = SSL_read(link->ssl, buffer, static_cast<int>(count));
    if (n > 0) return n;
    int kind = SSL_get_error(link->ssl, n);
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return sock_would_block;
    if (kind == SSL_ERROR_ZERO_RETURN) return 0;  // the server's closing alert: an orderly end
    link->sound = false;
    link->error = openssl_reason(kind);
    return sock_failed;
}

long tls_write_some(tls_link* link, const char* bytes, std::size_t count, bool* want_read) {
    std::size_t done = 0;
    *want_read = false;
    while (done < count) {
        ERR_clear_error();
        errno = 0;
        std::size_t piece = count - done < 65536 ? count - done : 65536;
        int n = SSL_write(link->ssl, bytes + done, static_cast<int>(piece));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        int kind = SSL_get_error(link->ssl, n);
        if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) {
            *want_read = kind == SSL_ERROR_WANT_READ;
            break;
        }
        link->sound = false;
        link->error = openssl_reason(kind);
        return sock_failed;
    }
    return static_cast<long>(done);
}

std::size_t tls_pending(const tls_link* link) {
    int held = SSL_pending(link->ssl);
    return held > 0 ? static_cast<std::size_t>(held) : 0;
}

const std::string& tls_error(const tls_link* link) { return link->error; }

void tls_close(tls_link* link) {
    if (!link) return;
    if (link->ssl && link->sound) {
        // One try: the alert goes out if the socket takes it now; the peer's is not awaited.
        ERR_clear_error();
        SSL_shutdown(link->ssl);
        ERR_clear_error();
    }
    SSL_free(link->ssl);
    SSL_CTX_free(link->context);
    delete link;
}
