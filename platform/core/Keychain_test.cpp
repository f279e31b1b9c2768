#include "platform/core/Keychain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/testing/PrivateBusTestSupport.h"

namespace core {
namespace {

using namespace std::literals;

// The order of the interfaces is part of the contract: serve() and createItem() pick them by
// index, 0 for Service, 1 for Collection, 2 for Item and 3 for Session. GDBus checks the arguments
// of a call against these signatures before it hands the call over, which is why handle() unpacks
// them without checking types again.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <property name="Collections" type="ao" access="read"/>
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="result" type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="locked" type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg name="items" type="ao" direction="in"/><arg name="session" type="o" direction="in"/>
      <arg name="secrets" type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg name="properties" type="a{sv}" direction="in"/><arg name="alias" type="s" direction="in"/>
      <arg name="collection" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <method name="CreateItem">
      <arg name="properties" type="a{sv}" direction="in"/><arg name="secret" type="(oayays)" direction="in"/>
      <arg name="replace" type="b" direction="in"/>
      <arg name="item" type="o" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <property name="Locked" type="b" access="read"/>
    <property name="Label" type="s" access="read"/>
    <method name="Delete"><arg name="prompt" type="o" direction="out"/></method>
    <method name="GetSecret">
      <arg name="session" type="o" direction="in"/><arg name="secret" type="(oayays)" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kCollectionPath = "/org/freedesktop/secrets/collection/login";
// The one session that every OpenSession returns; secretOf() also writes it into each secret it
// sends.
constexpr const char* kSessionPath = "/org/freedesktop/secrets/session/1";

// The desktop keyring's stand-in: one unlocked collection under the alias
// "default", secrets over a plain session, the items kept for the test.
class SecretServiceStandIn {
public:
    // What a test may look at: a plain copy without the bus registration. The secret is raw bytes
    // in a string and may contain zeros.
    struct Item {
        std::map<std::string, std::string> attributes;
        std::string secret;
    };

    explicit SecretServiceStandIn(const std::string& bus)
        : info_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)),
          thread_(bus, "org.freedesktop.secrets", [this](GDBusConnection* on) { serve(on); }) {}
    ~SecretServiceStandIn() { g_dbus_node_info_unref(info_); }

    // Gives the next test an empty service and decides whether it takes items. made_ is left
    // counting on purpose: paths of earlier items may still be registered on the connection, so a
    // new item must not get one of them again.
    void reset(bool refuseNewItems) {
        std::lock_guard lock(mutex_);
        items_.clear();
        refuseNewItems_ = refuseNewItems;
    }
    std::vector<Item> items() {
        std::lock_guard lock(mutex_);
        std::vector<Item> out;
        // Copies only the Item part of each entry, in the order of the paths, so the caller can
        // read the result without the lock.
        for (const auto& [path, item] : items_) out.push_back(item);
        return out;
    }

private:
    static const GDBusInterfaceVTable* vtable() {
        // The empty third slot is the property setter: the interfaces declare read-only
        // properties, so none is needed.
        static const GDBusInterfaceVTable v = {&SecretServiceStandIn::method, &SecretServiceStandIn::get, nullptr, {}};
        return &v;
    }

    // Registers the fixed objects. `this` travels as the user data, from which the static
    // callbacks find their way back to the object, and the connection is kept because createItem()
    // registers further objects on it later.
    void serve(GDBusConnection* on) {
        connection_ = on;
        g_dbus_connection_register_object(on, kServicePath, info_->interfaces[0], vtable(), this, nullptr, nullptr);
        // The collection answers at its alias's path too, as the service's protocol allows.
        for (const char* path : {kCollectionPath, "/org/freedesktop/secrets/aliases/default"})
            g_dbus_connection_register_object(on, path, info_->interfaces[1], vtable(), this, nullptr, nullptr);
        g_dbus_connection_register_object(on, kSessionPath, info_->interfaces[3], vtable(), this, nullptr, nullptr);
    }

    // The builder is given its type up front, so an empty list still becomes a valid empty "ao".
    // The result is a floating reference, which the g_variant_new() call or the GDBus property
    // reply that receives it takes over.
    static GVariant* pathArray(const std::vector<std::string>& paths) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("ao"));
        for (const auto& p : paths) g_variant_builder_add(&b, "o", p.c_str());
        return g_variant_builder_end(&b);
    }
    // Packs the protocol's four fields: session, parameters, value, content type. The parameters
    // are an empty byte array, as a plain session has none, and the value is passed with its
    // length, so a zero byte inside a secret does not cut it short.
    static GVariant* secretOf(const std::string& secret) {
        return g_variant_new("(o@ay@ays)", kSessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1),
                             "application/octet-stream");
    }
    // The "&s" format lends pointers into `dict`; assigning them to std::string makes copies, so
    // the map stays valid after the caller drops `dict`.
    static std::map<std::string, std::string> dictOf(GVariant* dict) {
        std::map<std::string, std::string> out;
        GVariantIter iter;
        g_variant_iter_init(&iter, dict);
        const gchar *k, *v;
        while (g_variant_iter_next(&iter, "{&s&s}", &k, &v)) out[k] = v;
        return out;
    }

    // Holds mutex_.
    std::vector<std::string> matching(const std::map<std::string, std::string>& wanted) const {
        // An item matches when it has every wanted pair; further attributes on it do not matter.
        // With alice and bob stored under "login", {service: login} finds both, and adding
        // {account: alice} leaves one. An empty `wanted` matches every item.
        std::vector<std::string> out;
        for (const auto& [path, item] : items_) {
            bool all = true;
            for (const auto& [k, v] : wanted) {
                auto it = item.attributes.find(k);
                all = all && it != item.attributes.end() && it->second == v;
            }
            if (all) out.push_back(path);
        }
        return out;
    }

    // GDBus takes plain C callbacks, so this static function only recovers the object from `data`
    // and passes the call on.
    static void method(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name,
                       GVariant* args, GDBusMethodInvocation* call, gpointer data) {
        static_cast<SecretServiceStandIn*>(data)->handle(path, name, args, call);
    }

    // Dispatches on the method's name alone, whatever the interface; the path matters only to
    // GetSecret and Delete, where it is the key into items_. The lock is held for the whole call,
    // so matching() and createItem() must not take it themselves. Each branch replies exactly
    // once, as a reply uses up the invocation.
    void handle(const std::string& path, const std::string& name, GVariant* args, GDBusMethodInvocation* call) {
        std::lock_guard lock(mutex_);
        if (name == "OpenSession") {
            const gchar* algorithm = nullptr;
            g_variant_get(args, "(&sv)", &algorithm, nullptr);
            if (std::string(algorithm) != "plain")
                return g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.NotSupported",
                                                                  "plain only");
            return g_dbus_method_invocation_return_value(call,
                                                         g_variant_new("(vo)", g_variant_new_string(""), kSessionPath));
        }
        // The one collection is the default; asked to make it, the service names it.
        if (name == "CreateCollection")
            return g_dbus_method_invocation_return_value(call, g_variant_new("(oo)", kCollectionPath, "/"));
        // The alias asked for is not looked at: each one leads to the single collection.
        if (name == "ReadAlias")
            return g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kCollectionPath));
        if (name == "SearchItems") {
            GVariant* wanted = g_variant_get_child_value(args, 0);
            auto found = matching(dictOf(wanted));
            g_variant_unref(wanted);
            // The first array holds the unlocked matches, the second the locked ones, which is
            // empty because nothing here is ever locked.
            return g_dbus_method_invocation_return_value(call,
                                                         g_variant_new("(@ao@ao)", pathArray(found), pathArray({})));
        }
        // Reports every object as unlocked at once. The path "/" where a prompt could stand means
        // that no dialog has to be shown first.
        if (name == "Unlock") {
            GVariant* objects = g_variant_get_child_value(args, 0);
            g_dbus_method_invocation_return_value(call,
                                                  g_variant_new("(@ao@o)", objects, g_variant_new_object_path("/")));
            // `objects` is a full reference, not a floating one, so the reply took its own and
            // this one must still be released.
            g_variant_unref(objects);
            return;
        }
        if (name == "GetSecrets") {
            GVariantIter* iter = nullptr;
            g_variant_get(args, "(aoo)", &iter, nullptr);
            GVariantBuilder b;
            g_variant_builder_init(&b, G_VARIANT_TYPE("a{o(oayays)}"));
            // Paths that are not held are left out instead of failing the call: asked for two
            // items of which one is gone, the reply carries one secret.
            for (const gchar* p; g_variant_iter_next(iter, "&o", &p);)
                if (auto it = items_.find(p); it != items_.end())
                    g_variant_builder_add(&b, "{o@(oayays)}", p, secretOf(it->second.secret));
            g_variant_iter_free(iter);
            return g_dbus_method_invocation_return_value(call,
                                                         g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&b)));
        }
        if (name == "GetSecret") {
            auto it = items_.find(path);
            if (it == items_.end())
                return g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.Secret.Error.NoSuchObject",
                                                                  path.c_str());
            return g_dbus_method_invocation_return_value(call,
                                                         g_variant_new("(@(oayays))", secretOf(it->second.secret)));
        }
        if (name == "CreateItem") return createItem(args, call);
        if (name == "Delete") {
            auto it = items_.find(path);
            if (it != items_.end()) {
                // The object leaves the bus together with its entry, so its path stops answering.
                // A path that is still registered but has no entry, as after reset(), gets the
                // same successful reply.
                g_dbus_connection_unregister_object(connection_, it->second.registration);
                items_.erase(it);
            }
            return g_dbus_method_invocation_return_value(call, g_variant_new("(o)", "/"));
        }
        // Only Session.Close gets this far; it has no results, and null stands for an empty reply.
        g_dbus_method_invocation_return_value(call, nullptr);
    }

    // Runs under the lock that handle() holds. The refusal comes before anything is unpacked, so
    // it also covers a call that would merely replace an existing item.
    void createItem(GVariant* args, GDBusMethodInvocation* call) {
        if (refuseNewItems_)
            return g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.Secret.Error.IsLocked",
                                                              "the keyring is locked");
        GVariant* properties = nullptr;
        GVariant* secret = nullptr;
        gboolean replace = FALSE;
        g_variant_get(args, "(@a{sv}@(oayays)b)", &properties, &secret, &replace);
        Stored item;
        GVariant* attributes =
            g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"));
        if (attributes) {
            item.attributes = dictOf(attributes);
            g_variant_unref(attributes);
        }
        // Field 2 of the secret is its value. The bytes belong to `value`, so they are copied into
        // the item before the references are released.
        GVariant* value = g_variant_get_child_value(secret, 2);
        gsize length = 0;
        const void* bytes = g_variant_get_fixed_array(value, &length, 1);
        item.secret.assign(static_cast<const char*>(bytes), length);
        g_variant_unref(value);
        g_variant_unref(secret);
        g_variant_unref(properties);

        std::string itemPath;
        // With `replace` set, an item whose attributes match keeps its path and registration and
        // only gets the new secret. Setting alice twice therefore leaves one item, while bob's
        // different account gives him a second path.
        if (auto same = matching(item.attributes); replace && !same.empty()) {
            itemPath = same.front();
            items_[itemPath].secret = item.secret;
        } else {
            itemPath = std::string(kCollectionPath) + "/" + std::to_string(++made_);
            // Each item is an object of its own on the bus, so that GetSecret and Delete can be
            // called on its path. The id is kept because Delete needs it to unregister the object.
            item.registration = g_dbus_connection_register_object(connection_, itemPath.c_str(), info_->interfaces[2],
                                                                  vtable(), this, nullptr, nullptr);
            items_[itemPath] = item;
        }
        g_dbus_method_invocation_return_value(call, g_variant_new("(oo)", itemPath.c_str(), "/"));
    }

    // Locked and Label are answered before the lock is taken, since they read no shared state; a
    // label is simply the object's path. The last lines serve the one property left, the
    // collection's Items.
    static GVariant* get(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* name, GError**,
                         gpointer data) {
        auto* self = static_cast<SecretServiceStandIn*>(data);
        const std::string property = name;
        if (property == "Locked") return g_variant_new_boolean(FALSE);
        if (property == "Label") return g_variant_new_string(path);
        std::lock_guard lock(self->mutex_);
        if (property == "Collections") return pathArray({kCollectionPath});
        std::vector<std::string> all;
        for (const auto& [p, item] : self->items_) all.push_back(p);
        return pathArray(all);
    }

    struct Stored : Item {
        guint registration = 0;
    };

    GDBusNodeInfo* info_;
    GDBusConnection* connection_ = nullptr;
    // Guards items_, refuseNewItems_ and made_, which are reached both from the tests and from
    // calls on the bus.
    std::mutex mutex_;
    std::map<std::string, Stored> items_;
    bool refuseNewItems_ = false;
    int made_ = 0;
    // Declared last because members are built in this order: once it exists serve() may run, and
    // by then the interfaces, the mutex and the map must be there. It is also the first member to
    // be destroyed.
    testing::BusServiceThread thread_;
};

std::vector<SecretServiceStandIn::Item> items(SecretServiceStandIn& s) { return s.items(); }

// Goes through the cases one condition at a time: no address, an address where nothing listens, a
// bus without the name, the name owned, and the name merely startable.
TEST(KeychainStoreTest, TheSecretServiceIsChosenOnlyWhereItRunsOnTheBus) {
    EXPECT_FALSE(Keychain::secretServiceRunsAt(""));
    EXPECT_FALSE(Keychain::secretServiceRunsAt("unix:path=/nonexistent/zv-no-bus"));
    testing::PrivateBus bus;
    if (!bus.available()) GTEST_SKIP() << "no dbus-daemon on this machine: the Secret Service's stand-in needs a bus";
    EXPECT_FALSE(Keychain::secretServiceRunsAt(bus.address()));
    {
        SecretServiceStandIn service(bus.address());
        EXPECT_TRUE(Keychain::secretServiceRunsAt(bus.address()));
    }
    // A desktop's bus starts the keyring on the first call to it.
    testing::PrivateBus startsIt({"org.freedesktop.secrets"});
    ASSERT_TRUE(startsIt.available());
    EXPECT_TRUE(Keychain::secretServiceRunsAt(startsIt.address()));
    // Being able to start some service is not enough; it has to be this very name.
    testing::PrivateBus startsAnother({"org.example.other"});
    ASSERT_TRUE(startsAnother.available());
    EXPECT_FALSE(Keychain::secretServiceRunsAt(startsAnother.address()));
}

// The keyring library keeps one connection to the session bus for the
// process: one bus and one stand-in serve every test of this group.
class KeychainSecretServiceTest : public ::testing::Test {
protected:
    // The address must be in the environment before g_bus_get_sync(), since GLib reads it when it
    // first connects and then hands out that same connection. Without a bus service_ stays null,
    // which is the sign for SetUp() to skip.
    static void SetUpTestSuite() {
        bus_ = new testing::PrivateBus();
        if (!bus_->available()) return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
        // The library's connection must not end the process when the bus goes at the end.
        if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(session, FALSE);
            // Holding on to this reference keeps the shared connection, and the setting just made
            // on it, alive. If the last reference went, the next user would get a new connection
            // with the default setting.
            session_ = session;
        }
        service_ = new SecretServiceStandIn(bus_->address());
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
        delete bus_;
        bus_ = nullptr;
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // The new home has to be set before the reset, because the reset binds the keychain to
    // whatever home is current.
    void SetUp() override {
        if (!service_) GTEST_SKIP() << "no dbus-daemon on this machine: the Secret Service's stand-in needs a bus";
        service_->reset(false);
        dir_ = files::makeTempDir("zv-keychain");
        files::setHome(dir_);
        Keychain::shared().resetForTests(Keychain::Store::SecretService);
    }
    // Runs even when SetUp() skipped; dir_ is then still empty and there is no folder to remove.
    // The keychain goes back to the file store, so later tests do not reach for this service.
    void TearDown() override {
        Keychain::shared().resetForTests();
        if (!dir_.empty()) files::removeFile(dir_);
    }
    // A missing file counts as an empty object, but one that cannot be parsed gives a null value.
    // A comparison with Json::object() thus accepts "no file" and "nothing in it", yet fails on a
    // damaged file.
    static Json fileItems() {
        auto data = files::readFile(Keychain::shared().filePath());
        if (!data) return Json::object();
        auto parsed = json::parse(*data);
        return parsed ? *parsed : Json();
    }

    static inline testing::PrivateBus* bus_ = nullptr;
    static inline SecretServiceStandIn* service_ = nullptr;
    static inline GDBusConnection* session_ = nullptr;
    std::string dir_;
    Keychain& kc = Keychain::shared();
};

TEST_F(KeychainSecretServiceTest, SecretsLiveInTheServiceAndNeverInTheFile) {
    // The `s` suffix keeps all five bytes (p, 0, s, s, 0xff); read as a C string the text would
    // end after the p. It shows that neither a zero nor a byte outside UTF-8 is lost on the way.
    const std::string binary = "p\x00ss\xff"s;
    EXPECT_TRUE(kc.set("login", "alice", "s3cret"));
    EXPECT_TRUE(kc.set("login", "bob", binary));
    EXPECT_TRUE(kc.set("login", "alice", "s3cret2"));  // replaces, never a second item
    auto held = items(*service_);
    ASSERT_EQ(held.size(), 2u);
    for (const auto& item : held) {
        EXPECT_EQ(item.attributes.at("service"), "login");
        EXPECT_EQ(item.secret, item.attributes.at("account") == "alice" ? "s3cret2" : binary);
    }
    EXPECT_EQ(fileItems(), Json::object());

    // With the cache forgotten and the file empty, the values below can only come from the
    // service.
    kc.resetForTests(Keychain::Store::SecretService);  // as after a restart
    EXPECT_EQ(kc.get("login", "alice"), "s3cret2");
    EXPECT_EQ(kc.get("login", "bob"), binary);
    EXPECT_FALSE(kc.get("login", "carol"));

    EXPECT_TRUE(kc.remove("login", "alice"));
    EXPECT_TRUE(kc.remove("login", "alice"));  // removing what is gone is no failure
    EXPECT_FALSE(kc.get("login", "alice"));
    EXPECT_EQ(items(*service_).size(), 1u);
}

// The secret is first written with the file store chosen, then looked up with the service chosen,
// which holds nothing yet, so "old" has to come from the file.
TEST_F(KeychainSecretServiceTest, ASecretLeftInTheFileIsFoundAndMovesToTheServiceWhenSet) {
    kc.resetForTests(Keychain::Store::File);
    ASSERT_TRUE(kc.set("login", "alice", "old"));
    kc.resetForTests(Keychain::Store::SecretService);
    EXPECT_EQ(kc.get("login", "alice"), "old");
    EXPECT_TRUE(kc.set("login", "alice", "new"));
    // Setting must also clear the file's copy, or the old secret would stay on disk beside the new
    // one.
    EXPECT_EQ(fileItems(), Json::object());
    ASSERT_EQ(items(*service_).size(), 1u);
    EXPECT_EQ(items(*service_)[0].secret, "new");
    EXPECT_EQ(kc.get("login", "alice"), "new");
}

// A refusal by the service is not a failure of set(), because the file takes the secret instead.
// Removing it later has to reach the file too, although the service is the chosen store.
TEST_F(KeychainSecretServiceTest, WhatTheServiceWillNotTakeTheFileKeeps) {
    service_->reset(true);
    EXPECT_TRUE(kc.set("login", "alice", "s3cret"));
    EXPECT_TRUE(items(*service_).empty());
    EXPECT_TRUE(fileItems().contains("login"));
    kc.resetForTests(Keychain::Store::SecretService);
    EXPECT_EQ(kc.get("login", "alice"), "s3cret");
    EXPECT_TRUE(kc.remove("login", "alice"));
    EXPECT_FALSE(kc.get("login", "alice"));
}

}  // namespace
}  // namespace core
