#pragma once
// A message bus of the test's own, for stand-ins of desktop services: a
// dbus-daemon with the session configuration on a fresh socket, ended with
// the object. And a thread that serves a stand-in's objects on that bus under
// a well-known name, in a context of its own.
#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace core::testing {

class PrivateBus {
public:
    // `activatable`: names the bus says it can start (their services only
    // fail to start), as a desktop's bus lists a keyring not yet running.
    explicit PrivateBus(const std::vector<std::string>& activatable = {}) {
        const std::string daemon = onPath("dbus-daemon");
        if (daemon.empty()) return;
        std::string config = "--session";
        if (!activatable.empty()) {
            char dirTemplate[] = "/tmp/zv-bus-XXXXXX";
            if (!::mkdtemp(dirTemplate)) return;
            dir_ = dirTemplate;
            for (const auto& name : activatable)
                std::ofstream(dir_ + "/" + name + ".service")
                    << "[D-BUS Service]\nName=" << name << "\nExec=/bin/false\n";
            // The session bus's own configuration, with one more folder of services.
            std::ofstream(dir_ + "/bus.conf")
                << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><include>/usr/share/dbus-1/session.conf</include>"
                << "<servicedir>" << dir_ << "</servicedir></busconfig>\n";
            config = "--config-file=" + dir_ + "/bus.conf";
        }
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // Its complaints (an fd limit it may not raise) are no test's business.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {daemon.c_str(), config.c_str(),      "--nofork",
                              "--nopidfile",  "--print-address=1", "--address=unix:tmpdir=/tmp",
                              nullptr};
        const int spawned = posix_spawn(&pid_, daemon.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) pid_ = -1;
        // The daemon prints its address once it listens; end of file means it failed.
        char c;
        while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(out[0]);
        if (address_.empty()) stop();
    }
    ~PrivateBus() { stop(); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False where no dbus-daemon is installed (or it would not start).
    bool available() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    static std::string onPath(const std::string& name) {
        const char* path = std::getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin:/bin");
        for (std::string dir; std::getline(dirs, dir, ':');) {
            const std::string candidate = dir + "/" + name;
            if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return {};
    }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        dir_.clear();
    }

    pid_t pid_ = -1;
    std::string address_;
    std::string dir_;
};

class BusServiceThread {
public:
    // Connects to the bus at `address`, lets `setUp` register the objects on
    // the connection (their calls are served on this thread) and takes `name`
    // before the constructor returns.
    BusServiceThread(const std::string& address, const std::string& name, std::function<void(GDBusConnection*)> setUp) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<void> ready;
        auto served = ready.get_future();
        thread_ = std::thread([this, address, name, setUp = std::move(setUp), &ready] {
            g_main_context_push_thread_default(context_);
            connection_ = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            if (connection_) {
                setUp(connection_);
                GVariant* reply = g_dbus_connection_call_sync(
                    connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                    g_variant_new("(su)", name.c_str(), 4u /* do not queue */), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                    nullptr, nullptr);
                if (reply) g_variant_unref(reply);
            }
            ready.set_value();
            g_main_loop_run(loop_);
            if (connection_) {
                g_dbus_connection_close_sync(connection_, nullptr, nullptr);
                g_object_unref(connection_);
            }
            while (g_main_context_iteration(context_, FALSE)) {
            }
            g_main_context_pop_thread_default(context_);
        });
        served.wait();
    }
    ~BusServiceThread() {
        // A quit asked for before the loop runs would be lost; a source of the
        // loop's own context is not.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    BusServiceThread(const BusServiceThread&) = delete;
    BusServiceThread& operator=(const BusServiceThread&) = delete;

    // Only for use on the service's thread (in its handlers).
    GDBusConnection* connection() const { return connection_; }

private:
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::thread thread_;
};

}  // namespace core::testing
