#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/core/Json.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"

namespace net {
namespace {

// A certificate nobody vouches for: what an impostor on the path would present.
struct SelfSigned {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    SelfSigned() {
        // The field counts from zero, so 2 means X.509 v3, the version that may carry the
        // extensions the second test adds.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago to an hour ahead, so the dates cannot be the reason the client
        // refuses it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TEST(HttpClientTls, UntrustedPeerIsRefused) {
    SelfSigned identity;
    httplib::SSLServer svr(identity.cert, identity.key);
    ASSERT_TRUE(svr.is_valid());
    std::atomic<int> served{0};
    svr.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("secret reply", "text/plain");
    });
    int port = svr.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread t([&] { svr.listen_after_bind(); });

    HttpRequest req;
    req.url = "https://127.0.0.1:" + std::to_string(port) + "/";
    req.timeoutSeconds = 10;
    auto res = HttpClient::perform(req);

    while (!svr.is_running()) std::this_thread::yield();
    svr.stop();
    t.join();
    ASSERT_TRUE(res.error);
    EXPECT_EQ(res.error->domain, core::kURLErrorDomain);
    EXPECT_EQ(res.error->code, urlcode::ServerCertificateUntrusted);
    EXPECT_TRUE(res.body.empty());
    // The refusal falls in the handshake, before a request is sent, so the handler must not have
    // run.
    EXPECT_EQ(served, 0);
}

TEST(HttpClientTls, TheConfiguredTrustAnchorsReplaceTheSystems) {
    SelfSigned identity;
    // Rebuilt with the address in subjectAltName, as verification wants it.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, identity.cert, identity.cert, nullptr, nullptr, 0);
    for (auto [nid, value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        ASSERT_NE(ext, nullptr);
        X509_add_ext(identity.cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The constructor's signature does not cover the extensions just added, so the certificate is
    // signed again before it is written out and served.
    X509_sign(identity.cert, identity.key, EVP_sha256());

    char folder[] = "/tmp/zv-tls-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pem = std::string(folder) + "/anchors.pem";
    FILE* f = fopen(pem.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, identity.cert);
    fclose(f);

    httplib::SSLServer svr(identity.cert, identity.key);
    ASSERT_TRUE(svr.is_valid());
    std::atomic<int> served{0};
    svr.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("trusted reply", "text/plain");
    });
    int port = svr.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread t([&] { svr.listen_after_bind(); });

    HttpRequest req;
    req.url = "https://127.0.0.1:" + std::to_string(port) + "/";
    req.timeoutSeconds = 10;
    core::settings::set("net.caFile", pem);
    auto trusted = HttpClient::perform(req);
    // Clearing the setting must count from the next call on: the same peer is now refused,
    // although the call before was answered.
    core::settings::set("net.caFile", nullptr);
    auto untrusted = HttpClient::perform(req);

    while (!svr.is_running()) std::this_thread::yield();
    svr.stop();
    t.join();
    unlink(pem.c_str());
    rmdir(folder);
    EXPECT_FALSE(trusted.error) << (trusted.error ? trusted.error->localizedDescription : "");
    EXPECT_EQ(trusted.body, "trusted reply");
    ASSERT_TRUE(untrusted.error);
    EXPECT_EQ(untrusted.error->code, urlcode::ServerCertificateUntrusted);
    EXPECT_EQ(served, 1);
}

}  // namespace
}  // namespace net
