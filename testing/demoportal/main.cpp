// The demo portal: serves the bundled demo data set on loopback until it is
// interrupted, and prints the address to point the client at.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Settings.h"
#include "testing/DemoPortal.h"

#ifndef ZV_DEMO_DATA_DIR
#define ZV_DEMO_DATA_DIR "testing/demoportal/data"
#endif

int main(int argc, char** argv) {
    // Settings give the starting values and the command line overrides them, since it is parsed
    // afterwards.
    int port = static_cast<int>(core::settings::integer("demo.port", 8090));
    std::string data = core::settings::text("demo.dataDir", ZV_DEMO_DATA_DIR);
    std::string streams;
    bool listChannels = false;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value matches only when another argument follows. A trailing
        // "--port" therefore falls through to the usage text and exit code 2.
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data = argv[++i];
        } else if (std::strcmp(argv[i], "--streams") == 0 && i + 1 < argc) {
            streams = argv[++i];
        } else if (std::strcmp(argv[i], "--channels") == 0) {
            listChannels = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--port N (0: any)] [--data FOLDER] [--streams FOLDER] [--channels]\n"
                         "  --streams serves the media of FOLDER (scripts/demo-media.sh makes it)\n"
                         "  --channels prints each channel's id and name, a tab between, and ends\n",
                         argv[0]);
            return 2;
        }
    }
    // Listing needs only the data file, so it ends before any signal is blocked or server started.
    if (listChannels) {
        auto text = core::files::readFile(data + "/channels.json");
        auto channels = text ? core::json::parse(*text) : std::nullopt;
        if (!channels || !channels->is_array()) {
            std::fprintf(stderr, "zv_demo_portal: cannot read %s/channels.json\n", data.c_str());
            return 1;
        }
        // Only the tab-separated lines go to stdout, while errors go to stderr, so a script can
        // read the output directly.
        for (const auto& c : *channels)
            std::printf("%s\t%s\n", core::json::stringValue(c, "channelID").c_str(),
                        core::json::stringValue(c, "channelName").c_str());
        return 0;
    }

    // Signals are taken synchronously below, so block them before any
    // server thread starts and inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    zvtest::DemoPortal portal(data);
    portal.setStreamFolder(streams);
    // Port 0 asks for any free port, which is why the address is printed only after the start has
    // succeeded.
    if (!portal.start(port)) {
        std::fprintf(stderr, "zv_demo_portal: %s\n", portal.lastError().c_str());
        return 1;
    }
    std::printf("zv_demo_portal: serving %s\n", portal.address().c_str());
    std::printf("zv_demo_portal: adverts at %s\n", portal.adServer().advertBase().c_str());
    if (!streams.empty()) std::printf("zv_demo_portal: streams at %s\n", portal.streamAddress().c_str());
    // Stdout is fully buffered when it is a pipe or file. Without this flush, a program waiting
    // for the address would see nothing while the portal runs.
    std::fflush(stdout);

    int received = 0;
    // Blocks until SIGINT or SIGTERM. One that came during the start stayed pending because of the
    // mask and is taken here at once, so the portal is still stopped in order.
    sigwait(&signals, &received);
    portal.stop();
    std::printf("zv_demo_portal: stopped\n");
    return 0;
}
