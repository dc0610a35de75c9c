/*
 * Runs a one-thread HTTPS responder inside the test process. The constructor makes a key and a
 * self-signed certificate, writes the certificate out as PEM, loads both into a TLS context, then
 * listens on a loopback port and starts the thread. That thread takes a connection, attempts the
 * handshake, reads to the end of the request headers, sends one fixed answer and closes. The
 * destructor raises the stop flag and shuts the listening socket down to wake the thread, and
 * frees what the thread uses only after joining it.
 */
#include "TlsTestServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

bool addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Subject and issuer are the same certificate because it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
    bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

} // namespace

TlsTestServer::TlsTestServer(const std::string& subjectAltName, const std::string& certificateFile)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool made = key && cert;
    if (made) {
        // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("toytown test"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        // The signature covers the fields and extensions, so signing comes last.
        made = addExtension(cert, NID_subject_alt_name, subjectAltName.c_str()) &&
               addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
               X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (made) {
        FILE* out = std::fopen(certificateFile.c_str(), "w");
        made = out && PEM_write_X509(out, cert) == 1;
        if (out) std::fclose(out);
    }
    if (made) {
        _context = SSL_CTX_new(TLS_server_method());
        // The context takes its own references to certificate and key, so the local ones can be
        // released below.
        made = _context && SSL_CTX_use_certificate(_context, cert) == 1 && SSL_CTX_use_PrivateKey(_context, key) == 1;
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    // Returning here leaves _listenFd at -1, so running() reports false and no thread exists to
    // join.
    if (!made) {
        std::fprintf(stderr, "TlsTestServer: could not make the certificate\n");
        return;
    }

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays zero, so the kernel picks a free one and getsockname reads it back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return;
    }
    _listenFd = fd;
    _port = ntohs(address.sin_port);
    _thread = std::thread([this] { serve(); });
}

TlsTestServer::~TlsTestServer()
{
    _stopping = true;
    if (_listenFd >= 0) ::shutdown(_listenFd, SHUT_RDWR);
    if (_thread.joinable()) _thread.join();
    // Closed only after the join, so the thread cannot call accept on a descriptor number that has
    // been reused.
    if (_listenFd >= 0) ::close(_listenFd);
    if (_context) SSL_CTX_free(_context);
}

std::string TlsTestServer::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(_port) + path;
}

// One connection at a time is plenty for these checks.
void TlsTestServer::serve()
{
    // OpenSSL writes with write(): a client that hung up must give EPIPE
    // here, not a SIGPIPE that ends the test process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!_stopping) {
        int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (_stopping) return;
            continue;
        }
        ++_connections;
        timeval limit{5, 0};   // a client that stalls must not hold the server
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(_context);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string request;
            char buffer[4096];
            // The whole text so far is searched each time, since the blank line may be split
            // between two reads.
            while (request.find("\r\n\r\n") == std::string::npos) {
                int got = SSL_read(ssl, buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            if (request.find("\r\n\r\n") != std::string::npos) {
                const std::string answer =
                    _redirect.empty()
                        ? "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure"
                        : "HTTP/1.1 302 Found\r\nLocation: " + _redirect +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                if (SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) > 0) ++_answered;
            }
            SSL_shutdown(ssl);
        }
        // OpenSSL's error queue belongs to the thread, so a failed handshake would otherwise leave
        // entries for the next connection.
        ERR_clear_error();
        // SSL_free leaves the descriptor given to SSL_set_fd open, hence the separate close.
        SSL_free(ssl);
        ::close(fd);
    }
}
