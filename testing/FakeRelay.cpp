/*
 * Plays the relay's side of the card protocol on loopback HTTP. The server thread turns each POST
 * into a net::ServerRequest and passes it to handle(), which checks the signature, then any
 * scripted refusal, then acts by path on the card keys and held digests. Matching a card issues
 * the key that later unmatch and message requests must prove they know through an hmac. Test
 * threads script and read the same state through the setters and getters, so mutex_ guards all of
 * it.
 */
#include "testing/FakeRelay.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>

namespace testing_peers {

using core::Json;

// Gives 40 lower-case hex digits for the 20 digest bytes. Signatures and hmacs are compared as
// plain text, so upper-case digits from a client would not match.
std::string FakeRelay::sha1Hex(const std::string& text) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    std::string out;
    // Two digits and the terminating NUL that snprintf writes.
    char buf[3];
    for (unsigned char c : d) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

std::string FakeRelay::base64(const std::string& bytes) {
    // Four characters for every started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends. Two bytes need 4 + 1; the call returns 4 and the resize drops the
    // NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> FakeRelay::unbase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes, so its length is a multiple of three. "AQI="
    // decodes to 3 bytes, and taking off one "=" leaves the real two.
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

FakeRelay::FakeRelay(std::string token) : token_(std::move(token)), server_(std::make_unique<httplib::Server>()) {}

FakeRelay::~FakeRelay() { stop(); }

bool FakeRelay::start() {
    // One handler takes every POST path, so handle() alone decides what a path means; a path it
    // does not know still gets a JSON refusal and is recorded.
    server_->Post(".*", [this](const httplib::Request& in, httplib::Response& out) {
        net::ServerRequest req;
        req.method = in.method;
        req.path = in.path;
        // emplace keeps the first value when a parameter is repeated.
        for (const auto& [k, v] : in.params) req.query.emplace(k, v);
        for (const auto& [k, v] : in.headers) req.headers.emplace_back(k, v);
        req.body = in.body;
        // Parts are written out one after another so tests can read them.
        for (const auto& [name, part] : in.files)
            req.body += "name=\"" + name + "\"; filename=\"" + part.filename + "\"; " + part.content_type + "\n" +
                        part.content + "\n";
        net::ServerResponse res;
        handle(req, res);
        out.status = res.status;
        out.set_content(res.body, res.contentType.c_str());
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    // Cleared before the thread starts, so that a second start() does not see the flag left by an
    // earlier run.
    listenDone_ = false;
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        // Set once listening has ended, for whatever reason, so the wait in start() also finishes
        // when the loop never got running.
        listenDone_ = true;
    });
    // A stop() before the server loop runs would be lost and the join would hang.
    while (!server_->is_running() && !listenDone_) std::this_thread::yield();
    return server_->is_running();
}

void FakeRelay::stop() {
    if (server_) server_->stop();
    // joinable() makes a repeated stop() harmless, as when a test stops the relay and the
    // destructor does so again.
    if (thread_.joinable()) thread_.join();
}

std::string FakeRelay::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeRelay::setCaptcha(const std::string& card, const std::string& captcha) {
    std::lock_guard<std::mutex> lock(mutex_);
    captchas_[card] = captcha;
}

void FakeRelay::refuseNextWith(int errcode) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusal_ = errcode;
}

void FakeRelay::setAnswerPacket(std::string packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerPacket_ = std::move(packet);
}

void FakeRelay::setKey(const std::string& card, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_[card] = key;
}

bool FakeRelay::holds(const std::string& digest) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_.count(digest) > 0;
}

namespace {
// Decodes one form name or value: "+" becomes a space and "%5B" becomes "[". A "%" without two
// characters after it is kept as it stands.
std::string formDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

std::vector<FakeRelay::Request> FakeRelay::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::optional<std::string> FakeRelay::keyFor(const std::string& card) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = keys_.find(card);
    if (it == keys_.end()) return std::nullopt;
    return it->second;
}

// Holds the lock for the whole request, so requests are handled one at a time and a getter never
// sees one half processed. Refusals travel in the JSON with status 200, not as HTTP errors.
void FakeRelay::handle(const net::ServerRequest& req, net::ServerResponse& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    Request r;
    r.path = req.path;
    r.query = req.query;
    r.body = req.body;
    r.contentType = req.header("Content-Type");
    r.json = Json::parse(req.body, nullptr, false);
    // A discarded value becomes null, so field() gives "" for a body that is not JSON, such as a
    // form or an upload.
    if (r.json.is_discarded()) r.json = nullptr;
    auto q = [&](const char* k) {
        auto it = req.query.find(k);
        return it == req.query.end() ? std::string() : it->second;
    };
    auto field = [&](const char* k) {
        return r.json.is_object() && r.json.contains(k) && r.json[k].is_string() ? r.json[k].get<std::string>()
                                                                                 : std::string();
    };
    const std::string ts = q("timestamp"), nonce = q("nonce"), card = q("cardno");
    // The signed text is token, timestamp and nonce joined without separators; an empty timestamp
    // or nonce fails even if the digest fits.
    r.signatureValid = !ts.empty() && !nonce.empty() && q("signature") == sha1Hex(token_ + ts + nonce);

    // Stands for a bad signature and also for a signed request to an unknown path.
    Json reply = {{"result", "fail"}, {"errcode", 40001}};
    auto keyIt = keys_.find(card);
    if (!r.signatureValid) {
        // refused as it stands
    } else if (refusal_) {
        reply = {{"result", "fail"}, {"errcode", *refusal_}};
        refusal_.reset();
    } else if (req.path == "/mobile/match") {
        auto c = captchas_.find(card);
        if (c != captchas_.end() && field("captcha") == c->second && field("action") == "match") {
            // The counter makes each match give a new key, replacing the card's earlier one: the
            // first match of card "c1" yields "key1c1", the next "key2c1".
            std::string key = "key" + std::to_string(++issued_) + card;
            keys_[card] = key;
            reply = {{"result", "success"}, {"key", key}};
        } else {
            reply = {{"result", "fail"}, {"errcode", 40003}};
        }
    } else if (req.path == "/mobile/unmatch") {
        if (keyIt == keys_.end()) {
            reply = {{"result", "fail"}, {"errcode", 40004}};
        } else {
            // Here the message must be the nonce itself, and the hmac covers key, timestamp and
            // nonce.
            r.hmacValid = field("hmac") == sha1Hex(keyIt->second + ts + nonce) && field("message") == nonce;
            if (r.hmacValid) {
                keys_.erase(keyIt);
                reply = {{"result", "success"}};
            } else {
                reply = {{"result", "fail"}, {"errcode", 40002}};
            }
        }
    } else if (req.path == "/mobile/msg") {
        if (keyIt == keys_.end()) {
            reply = {{"result", "fail"}, {"errcode", 40004}};
        } else {
            const std::string message = field("message");
            // The hmac covers the base64 text as sent, not the decoded packet.
            r.hmacValid = field("hmac") == sha1Hex(keyIt->second + ts + message);
            // Decoded before the hmac is judged, so the record shows the packet of a refused
            // message too.
            r.packet = unbase64(message).value_or("");
            if (r.hmacValid) {
                reply = {{"result", "success"}};
                if (!answerPacket_.empty()) reply["message"] = base64(answerPacket_);
            } else {
                reply = {{"result", "fail"}, {"errcode", 40002}};
            }
        }
    } else if (req.path == "/media/find") {
        std::string_view body = req.body;
        while (!body.empty()) {
            size_t amp = body.find('&');
            std::string_view pair = body.substr(0, amp);
            size_t eq = pair.find('=');
            if (eq != std::string_view::npos) r.form[formDecode(pair.substr(0, eq))] = formDecode(pair.substr(eq + 1));
            body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
        }
        // Answers with the strings "true" and "false", not JSON booleans.
        auto held = [&](const char* k) { return held_.count(r.form[k]) ? "true" : "false"; };
        reply = {{"result", "success"},
                 {"media", Json::array({Json{{"id", r.form["media[0][id]"]},
                                             {"hash", held("media[0][hash]")},
                                             {"thumb", held("media[0][thumb]")}}})}};
    } else if (req.path == "/media/upload") {
        // Looks for the part headings that start() writes into the body; changing their format
        // there would stop uploads from being noted. The digests come from the query and are not
        // computed from the content.
        if (req.body.find("name=\"media\"") != std::string::npos) held_.insert(q("hash"));
        if (req.body.find("name=\"thumb\"") != std::string::npos) held_.insert(q("thumb"));
        reply = {{"result", "success"}};
    } else if (req.path == "/login") {
        reply = {{"result", "success"}};
    }
    // Recorded last, once the validity flags, packet and form are filled in, and for refused
    // requests as well.
    requests_.push_back(std::move(r));
    res.status = 200;
    res.contentType = "application/json";
    res.body = reply.dump();
}

}  // namespace testing_peers
