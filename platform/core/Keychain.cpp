/*
 * Keeps secrets under a service and an account, either in the desktop's Secret Service through
 * libsecret or in a private JSON file. The first use picks the store by asking the session bus,
 * and the choice then stays. The file is loaded in both cases, because it takes over when the
 * service fails and may hold entries from before. set(), get() and remove() take the mutex, call
 * ensureLoadedLocked() and only then touch the store; helpers ending in Locked expect the mutex to
 * be held already.
 */
#include "platform/core/Keychain.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"

namespace core {
namespace {

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

// libsecret matches items by the schema's name as well as by the attributes, so changing the name
// or an attribute key would leave stored secrets unfound. The entry with a null name ends the
// attribute list. The static keeps the returned pointer valid for the whole run.
const SecretSchema* schema() {
    static const SecretSchema s = {"zvclient.Keychain",
                                   SECRET_SCHEMA_NONE,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// The session bus as the Secret Service's library finds it, without its
// last resort of launching a bus of its own.
std::string sessionBusAddress() {
    // A variable that is set but empty counts as unset.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    // Only an existing socket counts; a missing path or a plain file gives the empty address,
    // which secretServiceRunsAt() answers with false. With the runtime directory /r the result is
    // "unix:path=/r/bus".
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    return "unix:path=" + socket;
}

// Takes over the error and frees it, so callers must not use it afterwards. A null error is logged
// as "no answer".
void logFailure(const char* what, GError* error) {
    // The service's words name neither the secret nor its account.
    log::warning(std::string("keychain: the Secret Service could not ") + what + ": " +
                 (error ? error->message : "no answer") + "; the private file serves instead");
    if (error) g_error_free(error);
}

// Stores the secret as bytes with an explicit length, so NUL bytes and text that is not UTF-8
// survive. An item with the same attributes is replaced, not doubled. False sends set() on to the
// file.
bool serviceSet(const std::string& service, const std::string& account, const std::string& secret) {
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
    GError* error = nullptr;
    const std::string label = "zvclient: " + service;
    // The attribute names and values are variadic and must end with nullptr, or the library would
    // read past the arguments.
    const gboolean stored =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
                                          "service", service.c_str(), "account", account.c_str(), nullptr);
    secret_value_unref(value);
    if (!stored) logFailure("keep a secret", error);
    return stored;
}

std::optional<std::string> serviceGet(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                            "account", account.c_str(), nullptr);
    // A null value without an error only means that no such item exists, so nothing is logged.
    // Both cases return nullopt, and get() goes on to the file.
    if (!value) {
        if (error) logFailure("look a secret up", error);
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to the SecretValue, so they are copied before it is released.
    std::string secret(bytes, length);
    secret_value_unref(value);
    return secret;
}

bool serviceRemove(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                               nullptr);
    // The call's own result is also false when nothing matched, so the error alone decides:
    // removing a secret that is not there succeeds.
    if (!error) return true;
    logFailure("remove a secret", error);
    return false;
}

}  // namespace

// Tells whether a Secret Service can be reached on the bus at this address, running already or
// startable on demand. It opens a connection of its own, apart from the shared session bus, and
// closes it again. An empty address, a failed connection or a failed call all lead to false.
bool Keychain::secretServiceRunsAt(const std::string& address) {
    if (address.empty()) return false;
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(address.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    if (!bus) return false;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // Waits at most 5000 ms for each call. The reply is null on an error or when its type differs
    // from the one asked for; otherwise the caller has to release it. The call consumes the
    // floating parameters.
    auto ask = [bus](const char* method, GVariant* parameters, const char* type) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           method, parameters, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, 5000,
                                           nullptr, nullptr);
    };
    bool runs = false;
    if (GVariant* owned = ask("NameHasOwner", g_variant_new("(s)", kSecretServiceName), "(b)")) {
        // GVariant writes a gboolean, which is an int, so the address of a C++ bool would be too
        // small for it.
        gboolean has = FALSE;
        g_variant_get(owned, "(b)", &has);
        runs = has;
        g_variant_unref(owned);
    }
    // A service that has not started yet owns no name, but the bus can launch it at the first
    // call, so an activatable name counts as well.
    if (!runs) {
        if (GVariant* names = ask("ListActivatableNames", nullptr, "(as)")) {
            GVariantIter* iter = nullptr;
            g_variant_get(names, "(as)", &iter);
            // "&s" lends the string from the reply without a copy, so the reply is released only
            // after the loop.
            for (const gchar* name; g_variant_iter_next(iter, "&s", &name);)
                if (std::string(name) == kSecretServiceName) runs = true;
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return runs;
}

Keychain& Keychain::shared() {
    static Keychain* instance = new Keychain();  // outlives every static user
    return *instance;
}

// Two flags guard two steps: the choice of store and the loading of the file. Each is set before
// its work, so a failed step is not repeated at every call. They are separate so that
// resetForTests() can force a store and still have the file read anew.
void Keychain::ensureLoadedLocked() const {
    if (!storeChosen_) {
        storeChosen_ = true;
        store_ = secretServiceRunsAt(sessionBusAddress()) ? Store::SecretService : Store::File;
        // The keyring library's connection would end the process when the
        // session bus goes; the file serves then instead. Held for good, so
        // the library keeps this one.
        if (store_ == Store::SecretService)
            if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
                g_dbus_connection_set_exit_on_close(session, FALSE);
        log::info(store_ == Store::SecretService ? "keychain: the desktop's Secret Service"
                                                 : "keychain: the private file (no Secret Service runs)");
    }
    if (loaded_) return;
    loaded_ = true;
    path_ = files::privateDir() + "/keychain.json";
    items_ = Json::object();
    auto data = files::readFile(path_);
    // A missing file is the ordinary first start: the items stay an empty object and there is no
    // mode to tighten.
    if (!data) return;
    auto parsed = json::parse(*data);
    // Only an object is accepted, since setInFileLocked() indexes the items by service name and
    // nlohmann throws when an array or a text is indexed so.
    if (parsed && parsed->is_object()) items_ = std::move(*parsed);
    else log::error("keychain: unreadable store, starting empty");  // never the contents
    // A store someone loosened is tightened again before it is used.
    ::chmod(path_.c_str(), 0600);
}

bool Keychain::writeLocked() const { return files::writeFileAtomic(path_, json::dump(items_), 0600); }

bool Keychain::setInFileLocked(const std::string& service, const std::string& account, const std::string& secret) {
    // Indexing creates a null for a new service, and the next line turns that, or a value of any
    // other kind, into an object. Storing "abc" for account a of service s gives
    // {"s":{"a":"YWJj"}}.
    Json& bucket = items_[service];
    if (!bucket.is_object()) bucket = Json::object();
    // Base64 so any bytes survive the JSON file.
    bucket[account] = text::base64Encode(secret);
    return writeLocked();
}

bool Keychain::removeFromFileLocked(const std::string& service, const std::string& account) {
    auto it = items_.find(service);
    // Nothing to remove counts as success and leaves the file unwritten.
    if (it == items_.end() || !it->is_object() || it->erase(account) == 0) return true;
    // A service that has lost its last account goes too, so no empty objects pile up in the file.
    if (it->empty()) items_.erase(it);
    return writeLocked();
}

bool Keychain::set(const std::string& service, const std::string& account, const std::string& secret) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    // When the service has taken the secret, the result is that of clearing the file's copy: false
    // then means the file could not be rewritten, not that the secret was lost.
    if (store_ == Store::SecretService && serviceSet(service, account, secret))
        return removeFromFileLocked(service, account);  // moved: no older copy stays behind
    return setInFileLocked(service, account, secret);
}

std::optional<std::string> Keychain::get(const std::string& service, const std::string& account) const {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    // A miss or a failure in the service falls through to the file, where set() puts a secret the
    // service would not take. Reading does not move it; the next successful set() does.
    if (store_ == Store::SecretService)
        if (auto secret = serviceGet(service, account)) return secret;
    const Json* stored = json::find(items_, service);
    if (!stored) return std::nullopt;
    const Json* secret = json::find(*stored, account);
    if (!secret || !secret->is_string()) return std::nullopt;
    return text::base64Decode(secret->get<std::string>());
}

bool Keychain::remove(const std::string& service, const std::string& account) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    const bool fromService = store_ != Store::SecretService || serviceRemove(service, account);
    // The service was asked first and its result kept, and the file call stands left of &&, so
    // both copies are tried even when the service fails. True needs both to succeed.
    return removeFromFileLocked(service, account) && fromService;
}

// May be the first use, and then it picks the store and loads the file before answering.
Keychain::Store Keychain::store() const {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    return store_;
}

std::string Keychain::filePath() const {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    return path_;
}

// Marks the store as chosen, so the next call skips the bus and uses the given one. The items are
// dropped from memory only; the file stays and is read again at the next use.
void Keychain::resetForTests(Store store) {
    std::lock_guard lock(mutex_);
    storeChosen_ = true;
    store_ = store;
    loaded_ = false;
    items_ = Json::object();
}

}  // namespace core
