/*
 * Asks the desktop's location service for a single fix with blocking D-Bus calls on the calling
 * thread. A temporary Session opens its own connection, obtains a client object, sets its
 * properties, subscribes to the location signal and only then starts the client. It turns its
 * private main context until a location path or the timer arrives, then reads the coordinates from
 * that path. One deadline is shared by the method calls and the wait, and the destructor undoes
 * whatever part of the sequence was reached.
 */
#include "platform/sdk/SystemLocation.h"

#include <gio/gio.h>

#include <cmath>
#include <memory>

namespace sdk {
namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocationInterface = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// The service's most precise accuracy level.
constexpr guint32 kAccuracyExact = 8;

// One deleter for the GLib types held in Owned, chosen by overload. A source is destroyed before
// its reference is dropped, because the context it is attached to holds a reference too and could
// otherwise still fire it.
struct Unref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
    void operator()(GError* e) const { g_error_free(e); }
    void operator()(GMainContext* c) const { g_main_context_unref(c); }
    void operator()(GSource* s) const {
        g_source_destroy(s);
        g_source_unref(s);
    }
    void operator()(gchar* s) const { g_free(s); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

using Outcome = SystemLocationAnswer::Outcome;

SystemLocationAnswer failure(Outcome outcome, const GError* error) {
    SystemLocationAnswer a;
    a.outcome = outcome;
    if (error) a.detail = error->message;
    return a;
}

// A refusal is the service's (or its agent's) answer; every other error
// means there is no service to ask.
SystemLocationAnswer fromError(const GError* error) {
    // Access denied and failed authentication count as a refusal; an unowned service name or a
    // call that timed out, for example, gives Unavailable.
    const bool refused = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
                         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED);
    return failure(refused ? Outcome::NotAllowed : Outcome::Unavailable, error);
}

// Milliseconds left, kept between 1 and 2^30. A deadline passed 200 ms ago gives 1, since D-Bus
// calls read -1 as their default timeout; the upper bound keeps the value within an int.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 1 ? 1 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// One session with the service, on a connection of its own whose signals
// are dispatched to a context of its own on the calling thread.
class Session {
public:
    // The context becomes the thread's default before anything connects or subscribes, because
    // GDBus delivers signals to the context that was the default when the subscription was made.
    Session(const SystemLocationRequest& request) : request_(request) {
        deadline_ = std::chrono::steady_clock::now() + request.timeout;
        context_.reset(g_main_context_new());
        g_main_context_push_thread_default(context_.get());
    }
    // Order matters: the signal is dropped first so that no callback reaches a dying session, Stop
    // needs the connection still open, and the context is popped last, on the thread that pushed
    // it.
    ~Session() {
        if (subscription_) g_dbus_connection_signal_unsubscribe(connection_, subscription_);
        if (started_) {
            // A second to hear the stop, even after the fix took all the time there was.
            deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            Owned<GVariant>(call(client_, kClientInterface, "Stop", nullptr, nullptr));
        }
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        // Whatever the closed connection still queued here is dropped with it.
        while (g_main_context_iteration(context_.get(), FALSE)) {
        }
        g_main_context_pop_thread_default(context_.get());
    }

    SystemLocationAnswer run() {
        GError* raw = nullptr;
        Owned<gchar> address(request_.busAddress.empty()
                                 ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw)
                                 : g_strdup(request_.busAddress.c_str()));
        if (!address) return failure(Outcome::Unavailable, Owned<GError>(raw).get());
        connection_ =
            g_dbus_connection_new_for_address_sync(address.get(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &raw);
        if (!connection_) return failure(Outcome::Unavailable, Owned<GError>(raw).get());
        g_dbus_connection_set_exit_on_close(connection_, FALSE);

        Owned<GError> error;
        Owned<GVariant> reply(call(kManagerPath, kManagerInterface, "GetClient", nullptr, &error));
        if (!reply) return fromError(error.get());
        const gchar* path = nullptr;
        g_variant_get(reply.get(), "(&o)", &path);
        client_ = path;

        // The service asks its agent about this id and refuses to start without one.
        if (!setClientProperty("DesktopId", g_variant_new_string(request_.desktopId.c_str()), &error) ||
            !setClientProperty("RequestedAccuracyLevel", g_variant_new_uint32(kAccuracyExact), &error))
            return fromError(error.get());

        // Subscribing comes before Start because the service may signal directly after answering
        // it; a later subscription could miss that signal.
        subscription_ = g_dbus_connection_signal_subscribe(connection_, kService, kClientInterface, "LocationUpdated",
                                                           client_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                           &Session::onLocationUpdated, this, nullptr);
        Owned<GVariant> started(call(client_, kClientInterface, "Start", nullptr, &error));
        if (!started) return fromError(error.get());
        started_ = true;

        // The timer gets what the earlier calls left: with 30000 ms allowed and 200 ms used, about
        // 29800.
        Owned<GSource> timer(g_timeout_source_new(static_cast<guint>(remainingMs(deadline_))));
        g_source_set_callback(
            timer.get(),
            [](gpointer self) -> gboolean {
                static_cast<Session*>(self)->timedOut_ = true;
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(timer.get(), context_.get());
        while (location_.empty() && !timedOut_) g_main_context_iteration(context_.get(), TRUE);
        if (location_.empty()) return failure(Outcome::NoFix, nullptr);
        return readLocation();
    }

private:
    static void onLocationUpdated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GVariant* parameters, gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)"))) return;
        const gchar* newer = nullptr;
        g_variant_get(parameters, "(&o&o)", nullptr, &newer);
        // The path "/" stands for no location and keeps the wait going; a later real path replaces
        // an earlier one.
        if (newer && std::string(newer) != "/") static_cast<Session*>(self)->location_ = newer;
    }

    // Calls a method within the remaining time and returns an owned reply, or null with the error
    // handed over or freed. Without auto-start, a service that isn't running yields an error
    // instead of being launched. Floating parameters are consumed by the call.
    GVariant* call(const std::string& path, const char* interface, const char* method, GVariant* parameters,
                   Owned<GError>* error) {
        GError* raw = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(connection_, kService, path.c_str(), interface, method, parameters, nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, remainingMs(deadline_), nullptr, &raw);
        if (error) error->reset(raw);
        else if (raw) g_error_free(raw);
        return reply;
    }

    bool setClientProperty(const char* name, GVariant* value, Owned<GError>* error) {
        Owned<GVariant> reply(
            call(client_, kProperties, "Set", g_variant_new("(ssv)", kClientInterface, name, value), error));
        return reply != nullptr;
    }

    SystemLocationAnswer readLocation() {
        Owned<GError> error;
        Owned<GVariant> reply(call(location_, kProperties, "GetAll", g_variant_new("(s)", kLocationInterface), &error));
        if (!reply) return failure(Outcome::NoFix, error.get());
        Owned<GVariant> all(g_variant_get_child_value(reply.get(), 0));
        GVariantDict dict;
        g_variant_dict_init(&dict, all.get());
        SystemLocationAnswer a;
        // A lookup fails on a missing key and on a type other than double alike, so both
        // coordinates must be present as doubles; accuracy and timestamp may be absent and stay 0.
        const bool complete = g_variant_dict_lookup(&dict, "Latitude", "d", &a.latitude) &&
                              g_variant_dict_lookup(&dict, "Longitude", "d", &a.longitude);
        g_variant_dict_lookup(&dict, "Accuracy", "d", &a.accuracy);
        guint64 seconds = 0, micros = 0;
        if (g_variant_dict_lookup(&dict, "Timestamp", "(tt)", &seconds, &micros))
            a.timestamp = static_cast<double>(seconds) + static_cast<double>(micros) / 1e6;
        g_variant_dict_clear(&dict);
        // The finite checks are needed because comparisons with NaN are false and would let it
        // pass. A latitude of 90 is accepted, 91 is not.
        if (!complete || !std::isfinite(a.latitude) || !std::isfinite(a.longitude) || std::fabs(a.latitude) > 90 ||
            std::fabs(a.longitude) > 180) {
            // The whole answer is replaced, so rejected coordinates don't reach the caller.
            a = failure(Outcome::NoFix, nullptr);
            a.detail = "the service's fix lies outside the globe";
            return a;
        }
        a.outcome = Outcome::Fix;
        return a;
    }

    const SystemLocationRequest& request_;
    std::chrono::steady_clock::time_point deadline_;
    Owned<GMainContext> context_;
    GDBusConnection* connection_ = nullptr;
    std::string client_;
    guint subscription_ = 0;
    bool started_ = false;
    bool timedOut_ = false;
    std::string location_;
};

}  // namespace

// The session is a temporary, so Stop and the close run after the answer is built but before the
// caller gets it; the wait for Stop can add up to about a second.
SystemLocationAnswer requestSystemLocation(const SystemLocationRequest& request) { return Session(request).run(); }

}  // namespace sdk
