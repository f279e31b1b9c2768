/*
 * Runs a real prosody process for a test. start() makes the folder and picks the port,
 * writeFiles() fills that folder with certificates, a Lua module, the groups and the
 * configuration, and spawnAndWait() launches the binary and polls until it can be used. restart()
 * skips the file step, so it relies on what an earlier start() wrote. Each step that returns false
 * to start() first puts its text in reason_.
 */
#include "testing/ProsodyServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/FileLocations.h"
#include "testing/ChildProcess.h"

namespace zvtest {
namespace {

constexpr const char* kBinary = "/usr/bin/prosody";
// The Lua module logs this text and spawnAndWait() searches the log for it, so both sides must use
// this one constant.
constexpr const char* kReadyMark = "zv-test-accounts-ready";

// ---- certificates ------------------------------------------------------------

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Builds the extension from its text form. The context names the subject as well as the issuer,
// because a value such as "hash" is computed from the subject's public key; the key must therefore
// be set on the certificate before this is called.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // The certificate takes its own copy, so the local extension is freed whether or not adding it
    // worked.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer and issuerKey make a self-signed certificate: the signer falls back to the
// certificate itself and the signing key to its own key. dnsName is used only when ca is false.
// Returns null when an extension or the signature fails.
Cert makeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca,
              const std::string& dnsName) {
    Cert cert(X509_new());
    if (!cert) return nullptr;
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past tolerates small clock differences; the end is 30 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    // For a self-signed certificate this copies its own subject, so the common name has to be in
    // place by now.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (ca) {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        ok = ok && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        ok = ok && addExtension(cert.get(), signer, NID_subject_alt_name, ("DNS:" + dnsName).c_str());
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
    return cert;
}

// Writes the certificate if there is one, otherwise the key. The key is written without a
// passphrase, so the server can load it unattended.
bool writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok =
        cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    return ok;
}

// The authority's private key stays in memory and is dropped on return; only its certificate is
// written, for clients to verify against. The two serials differ because issuer and serial
// together identify a certificate.
bool makeCertificates(const std::string& dir, const std::string& serverName, std::string& caFile) {
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) return false;
    Cert ca = makeCert(caKey.get(), "zv test authority", nullptr, nullptr, 1, true, "");
    if (!ca) return false;
    Cert server = makeCert(serverKey.get(), serverName, ca.get(), caKey.get(), 2, false, serverName);
    if (!server) return false;
    caFile = dir + "/ca.pem";
    return writePem(caFile, ca.get(), nullptr) && writePem(dir + "/server.crt", server.get(), nullptr) &&
           writePem(dir + "/server.key", nullptr, serverKey.get());
}

// Puts a backslash before quotes and backslashes, so a"b becomes "a\"b" in the configuration.
std::string luaString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool portAccepts(int port) {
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

}  // namespace

bool ProsodyServer::required() {
    const char* v = std::getenv("ZV_REQUIRE_PROSODY");
    return v && std::string(v) == "1";
}

// The process is stopped first because its data and logs live in the folder being removed.
ProsodyServer::~ProsodyServer() {
    stop();
    if (!dir_.empty()) core::files::removeFile(dir_);
}

bool ProsodyServer::start(const Config& config) {
    config_ = config;
    if (::access(kBinary, X_OK) != 0) {
        reason_ = std::string(kBinary) + " is not installed";
        return false;
    }
    // Folder and port are chosen only when still unset, which is what keeps a second start() on
    // the same port.
    if (dir_.empty()) dir_ = core::files::makeTempDir("zv-prosody");
    if (!port_) port_ = freeLoopbackPort();
    if (dir_.empty() || !port_) {
        reason_ = "no folder or no free port";
        return false;
    }
    if (!writeFiles()) return false;
    return spawnAndWait();
}

bool ProsodyServer::restart() {
    stop();
    return spawnAndWait();
}

bool ProsodyServer::writeFiles() {
    ::mkdir((dir_ + "/data").c_str(), 0700);
    ::mkdir((dir_ + "/plugins").c_str(), 0700);
    // Cleared first so that a later start() without TLS does not report the authority of an
    // earlier one.
    caFile_.clear();
    if (config_.tls != Tls::None && !makeCertificates(dir_, config_.certificateName, caFile_)) {
        reason_ = "the test certificates could not be made";
        return false;
    }
    {
        // Creates the test's accounts once the server runs; with in-memory
        // storage nothing else could reach them.
        std::ofstream mod(dir_ + "/plugins/mod_zv_test_accounts.lua");
        // The ready mark is logged after the loop, so once it appears every create_user call has
        // been made. It is logged at "info", the lowest level the configuration below writes to
        // the file.
        mod << "local usermanager = require \"core.usermanager\";\n"
            << "local accounts = module:get_option(\"zv_test_accounts\", {});\n"
            << "module:hook_global(\"server-started\", function()\n"
            << "  for user, password in pairs(accounts) do\n"
            << "    usermanager.create_user(user, password, module.host);\n"
            << "  end\n"
            << "  module:log(\"info\", \"" << kReadyMark << "\");\n"
            << "end);\n";
    }
    {
        std::ofstream groups(dir_ + "/groups.txt");
        for (const auto& [name, members] : config_.groups) {
            groups << "[" << name << "]\n";
            for (const auto& m : members) groups << m << "@" << kDomain << "\n";
            groups << "\n";
        }
    }
    std::ofstream conf(dir_ + "/prosody.cfg.lua");
    // Prosody refuses to run as root unless told to, which matters in containers.
    if (::geteuid() == 0) conf << "run_as_root = true\n";
    // Required and Offered both load the tls module, but only Required makes the server refuse
    // unencrypted clients.
    conf << "pidfile = " << luaString(dir_ + "/prosody.pid") << "\n"
         << "data_path = " << luaString(dir_ + "/data") << "\n"
         << "plugin_paths = { " << luaString(dir_ + "/plugins") << " }\n"
         << "log = { { levels = { min = \"info\" }, to = \"file\", filename = " << luaString(dir_ + "/prosody.log")
         << " } }\n"
         << "interfaces = { \"127.0.0.1\" }\n"
         << "c2s_ports = { " << port_ << " }\n"
         << "c2s_direct_tls_ports = { }\n"
         << "s2s_ports = { }\n"
         << "http_ports = { }\n"
         << "https_ports = { }\n"
         << "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"ping\", \"groups\", \"posix\", "
            "\"zv_test_accounts\""
         << (config_.tls != Tls::None ? ", \"tls\"" : "") << " }\n"
         << "modules_disabled = { \"s2s\", \"offline\", \"c2s_limits\" }\n"
         << "storage = \"memory\"\n"
         << "authentication = \"internal_hashed\"\n"
         << "allow_registration = false\n"
         << "c2s_require_encryption = " << (config_.tls == Tls::Required ? "true" : "false") << "\n"
         << "allow_unencrypted_plain_auth = false\n"
         << "groups_file = " << luaString(dir_ + "/groups.txt") << "\n"
         << "certificates = " << luaString(dir_) << "\n"
         << "zv_test_accounts = {";
    // Gives entries like ["ann"] = "pw", and the trailing comma is legal in a Lua table.
    for (const auto& [user, password] : config_.accounts)
        conf << " [" << luaString(user) << "] = " << luaString(password) << ",";
    conf << " }\n";
    if (config_.tls != Tls::None)
        conf << "ssl = { certificate = " << luaString(dir_ + "/server.crt")
             << ", key = " << luaString(dir_ + "/server.key") << " }\n";
    // Options after a VirtualHost line apply to that host alone, so the global ones must all be
    // written before it.
    conf << "VirtualHost \"" << kDomain << "\"\n";
    // Closing flushes the buffer, so the check that follows also catches a write that fails late.
    conf.close();
    if (!conf) {
        reason_ = "the configuration could not be written";
        return false;
    }
    return true;
}

bool ProsodyServer::spawnAndWait() {
    // The log of an earlier run would show an old ready line.
    core::files::removeFile(dir_ + "/prosody.log");
    // -F keeps prosody in the foreground, so the spawned process is the server itself and child_
    // can watch and stop it.
    if (!child_.spawn({kBinary, "-F", "--config", dir_ + "/prosody.cfg.lua"}, dir_ + "/console.log")) {
        reason_ = "posix_spawn failed";
        return false;
    }
    // Ready once the accounts exist and the port accepts; at most 15 s.
    for (int i = 0; i < 300; ++i) {
        // The whole log is read again each round; a file that does not exist yet just reads as
        // empty.
        std::ifstream log(dir_ + "/prosody.log");
        std::stringstream ss;
        ss << log.rdbuf();
        if (ss.str().find(kReadyMark) != std::string::npos && portAccepts(port_)) return true;
        if (child_.exited()) {
            reason_ = "the server ended at start";
            return false;
        }
        // 300 rounds of 50 ms give the 15 s, not counting the time the checks take.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    reason_ = "not ready within 15 s";
    stop();
    return false;
}

void ProsodyServer::stop() { child_.stop(); }

// Both files share one window, console first, so the server log pushes console lines out. With
// lines = 30, 10 console lines and 25 log lines leave the last 5 and all 25.
std::string ProsodyServer::logTail(size_t lines) const {
    std::deque<std::string> tail;
    for (const char* name : {"/console.log", "/prosody.log"}) {
        std::ifstream in(dir_ + name);
        std::string line;
        while (std::getline(in, line)) {
            tail.push_back(line);
            if (tail.size() > lines) tail.pop_front();
        }
    }
    std::string out;
    for (const auto& l : tail) out += l + "\n";
    return out;
}

}  // namespace zvtest
