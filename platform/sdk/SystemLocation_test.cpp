/*
 * Checks the location request against a small service running on a private message bus. StandIn
 * answers the three interfaces from its fields and records method names and written properties,
 * while BusServiceThread runs it beside the blocking request made by ask(). A table of behaviours
 * and coordinates covers a fix, refusals, unusable coordinates and silence. For each row the
 * outcome and the exact sequence of calls are compared, so a forgotten Stop fails as well as a
 * wrong answer.
 */
#include "platform/sdk/SystemLocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/testing/PrivateBusTestSupport.h"

namespace {

using Outcome = sdk::SystemLocationAnswer::Outcome;

// The order of the interfaces matters: serve() picks them by index, 0 for the manager, 1 for the
// client and 2 for the location. GDBus checks calls and property types against this text before
// the handlers see them.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <property name="Location" type="o" access="read"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <method name="Start"/>
    <method name="Stop"/>
    <signal name="LocationUpdated"><arg name="old" type="o"/><arg name="new" type="o"/></signal>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Timestamp" type="(tt)" access="read"/>
  </interface>
</node>)xml";

constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* kLocationPath = "/org/freedesktop/GeoClue2/Location/1";

// The location service's stand-in: what it answers is set per case; what it
// was told is kept for the test.
struct StandIn {
    // RefuseClient and RefuseStart turn down one method each; NeverAFix accepts the start and
    // sends no signal, so the request has to time out.
    enum class Behaviour { Fix, RefuseClient, RefuseStart, NeverAFix };
    Behaviour behaviour = Behaviour::Fix;
    double latitude = 0, longitude = 0;

    // Guards desktopId, accuracyLevel and calls, which the service's callbacks write while the
    // test may read them. The behaviour and the coordinates are set before serving starts and then
    // merely read, so they need no lock.
    std::mutex mutex;
    std::string desktopId;
    guint32 accuracyLevel = 0;
    std::vector<std::string> calls;

    GDBusConnection* connection = nullptr;

    void record(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> callsSoFar() {
        std::lock_guard lock(mutex);
        return calls;
    }

    // Answers each call exactly once, with an error or a value, as GDBus requires of a method
    // handler.
    static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StandIn*>(data);
        const std::string call = name;
        // Recorded before the answer goes out, so a caller that has its reply can count on finding
        // its call in the list.
        self->record(call);
        const bool refuse = (call == "GetClient" && self->behaviour == Behaviour::RefuseClient) ||
                            (call == "Start" && self->behaviour == Behaviour::RefuseStart);
        if (refuse) {
            // GDBus maps this name to its access-denied code on the client's side, which the
            // request reports as NotAllowed.
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                       "the agent said no");
            return;
        }
        if (call == "GetClient") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kClientPath));
            return;
        }
        if (call == "Start") {
            bool named;
            {
                std::lock_guard lock(self->mutex);
                named = !self->desktopId.empty();
            }
            // As the real service: no start without a desktop id.
            if (!named) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                           "'DesktopId' property must be set");
                return;
            }
            // The reply is sent before the signal, so the request sees Start succeed and finds the
            // location in its own loop afterwards. Null makes an empty reply.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (self->behaviour == Behaviour::Fix)
                g_dbus_connection_emit_signal(self->connection, nullptr, kClientPath, "org.freedesktop.GeoClue2.Client",
                                              "LocationUpdated", g_variant_new("(oo)", "/", kLocationPath), nullptr);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                         gpointer data) {
        auto* self = static_cast<StandIn*>(data);
        const std::string property = name;
        if (property == "Latitude") return g_variant_new_double(self->latitude);
        if (property == "Longitude") return g_variant_new_double(self->longitude);
        if (property == "Accuracy") return g_variant_new_double(12.5);
        // Seconds and microseconds: 1700000000 and 500000 must come back as 1700000000.5.
        if (property == "Timestamp") return g_variant_new("(tt)", guint64(1700000000), guint64(500000));
        if (property == "Location") return g_variant_new_object_path("/");
        std::lock_guard lock(self->mutex);
        if (property == "DesktopId") return g_variant_new_string(self->desktopId.c_str());
        return g_variant_new_uint32(self->accuracyLevel);
    }

    // Two properties are writable, so what isn't DesktopId is the accuracy level; the declared
    // types make the unchecked getters valid.
    static gboolean set(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* value,
                        GError**, gpointer data) {
        auto* self = static_cast<StandIn*>(data);
        std::lock_guard lock(self->mutex);
        if (std::string(name) == "DesktopId") self->desktopId = g_variant_get_string(value, nullptr);
        else self->accuracyLevel = g_variant_get_uint32(value);
        return TRUE;
    }

    void serve(GDBusConnection* on) {
        connection = on;
        static const GDBusInterfaceVTable vtable = {&StandIn::method, &StandIn::get, &StandIn::set, {}};
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        const std::pair<const char*, int> objects[] = {
            {"/org/freedesktop/GeoClue2/Manager", 0}, {kClientPath, 1}, {kLocationPath, 2}};
        for (const auto& [path, which] : objects)
            g_dbus_connection_register_object(on, path, info->interfaces[which], &vtable, this, nullptr, nullptr);
        // The registrations hold their own references to the interfaces, so the parsed node can be
        // released.
        g_dbus_node_info_unref(info);
    }
};

sdk::SystemLocationAnswer ask(const std::string& bus, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    sdk::SystemLocationRequest request;
    request.busAddress = bus;
    request.desktopId = "zvclient";
    request.timeout = timeout;
    return sdk::requestSystemLocation(request);
}

TEST(SystemLocationTest, WithoutABusThereIsNoService) {
    EXPECT_EQ(ask("unix:path=/nonexistent/zv-no-bus").outcome, Outcome::Unavailable);
}

class SystemLocationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.available())
            GTEST_SKIP() << "no dbus-daemon on this machine: the location service's stand-in needs a bus";
    }
    core::testing::PrivateBus bus;
};

// The bus answers here but no process owns the service's name; the call doesn't auto-start one,
// and the bus's error text ends up in detail.
TEST_F(SystemLocationServiceTest, NobodyOwningTheServicesNameIsNoService) {
    const auto answer = ask(bus.address());
    EXPECT_EQ(answer.outcome, Outcome::Unavailable);
    EXPECT_FALSE(answer.detail.empty());
}

TEST_F(SystemLocationServiceTest, TheServicesAnswerIsAFixARefusalOrNone) {
    // One row: what the service does and sends, and the outcome and calls expected. Refused rows
    // list no Stop, because the session stops just a client whose start succeeded.
    struct Case {
        const char* name;
        StandIn::Behaviour behaviour;
        double latitude, longitude;
        Outcome outcome;
        std::vector<std::string> calls;
    };
    using B = StandIn::Behaviour;
    const Case cases[] = {
        {"a fix", B::Fix, 30.25, 120.125, Outcome::Fix, {"GetClient", "Start", "Stop"}},
        {"no client for us", B::RefuseClient, 0, 0, Outcome::NotAllowed, {"GetClient"}},
        {"the agent refuses the start", B::RefuseStart, 0, 0, Outcome::NotAllowed, {"GetClient", "Start"}},
        {"a fix off the globe", B::Fix, 91, 120, Outcome::NoFix, {"GetClient", "Start", "Stop"}},
        {"a fix that is no number", B::Fix, NAN, 120, Outcome::NoFix, {"GetClient", "Start", "Stop"}},
        {"never a fix", B::NeverAFix, 0, 0, Outcome::NoFix, {"GetClient", "Start", "Stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn standIn;
        standIn.behaviour = c.behaviour;
        standIn.latitude = c.latitude;
        standIn.longitude = c.longitude;
        sdk::SystemLocationAnswer answer;
        {
            core::testing::BusServiceThread service(bus.address(), "org.freedesktop.GeoClue2",
                                                    [&](GDBusConnection* on) { standIn.serve(on); });
            // Only the case without a fix waits out its time; the others are answered at once.
            answer = ask(bus.address(), c.behaviour == B::NeverAFix ? std::chrono::milliseconds(300)
                                                                    : std::chrono::milliseconds(30000));
        }
        EXPECT_EQ(answer.outcome, c.outcome);
        // Stop is already in the list: the session waits for its reply before ask() returns.
        EXPECT_EQ(standIn.callsSoFar(), c.calls);
        if (c.outcome == Outcome::Fix) {
            EXPECT_DOUBLE_EQ(answer.latitude, 30.25);
            EXPECT_DOUBLE_EQ(answer.longitude, 120.125);
            EXPECT_DOUBLE_EQ(answer.accuracy, 12.5);
            EXPECT_DOUBLE_EQ(answer.timestamp, 1700000000.5);
        }
        // A refused client ends the request before the properties are written; in the other rows
        // both were set before Start, even where that was refused.
        if (c.behaviour != B::RefuseClient) {
            EXPECT_EQ(standIn.desktopId, "zvclient");
            EXPECT_EQ(standIn.accuracyLevel, 8u);
        }
    }
}

}  // namespace
