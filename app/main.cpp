// The client's executable: starts the platform, points the portal path at a
// portal and runs the start-up against it, headless, printing each step.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "portal/ZVNetworkHostUtil.h"
#include "portal/ZVNetworkUtil.h"

namespace {

struct Options {
    std::string portal;
    std::string home;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--portal") == 0 && i + 1 < argc) {
            o.portal = argv[++i];
        } else if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            o.home = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--portal URL] [--home FOLDER]\n", argv[0]);
            return false;
        }
    }
    return true;
}

// One portal request, reported as a line; true when the portal answered with data.
bool step(const char* what, const std::string& method, const ZVRequestParameters& params,
          const char* listKey = nullptr) {
    ZVNetworkResult r = ZVNetworkUtil::sendRequest(method, params);
    if (r.isError()) {
        core::log::infof("zvclient: %s: transport error %ld (%s)", what, r.error()->code,
                         r.error()->localizedDescription.c_str());
        return false;
    }
    if (!r.isDictionary()) {
        core::log::infof("zvclient: %s: no usable reply", what);
        return false;
    }
    const core::Json* data = core::json::find(*r.json(), "data");
    if (!data) {
        core::log::infof("zvclient: %s: reply without data", what);
        return false;
    }
    if (listKey) {
        const core::Json* list = core::json::find(*data, listKey);
        core::log::infof("zvclient: %s: %zu entries", what, list && list->is_array() ? list->size() : size_t{0});
    } else {
        core::log::infof("zvclient: %s: %zu keys", what, data->is_object() ? data->size() : size_t{0});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;
    if (!options.home.empty()) core::files::setHome(options.home);

    auto& loop = core::RunLoop::main();
    ZVNetworkHostUtil::installErrorSeams();
    std::string portal = options.portal.empty() ? ZVNetworkHostUtil::defaultNetworkHost() : options.portal;
    ZVNetworkHostUtil::setNetworkHost(portal);
    core::log::infof("zvclient: home %s", core::files::home().c_str());
    core::log::infof("zvclient: device %s", UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32().c_str());
    core::log::infof("zvclient: portal %s", portal.c_str());

    int exitCode = 0;
    core::dispatch::global().async([&] {
        bool ok = step("configuration", "getConfig", core::Json{{"key", "0"}}) &&
                  step("regions", "getLocationList", std::nullopt, "locations") &&
                  step("live categories", "getLiveCategoryList", core::Json::object(), "liveCategoryList");
        core::dispatch::main().async([&, ok] {
            exitCode = ok ? 0 : 1;
            core::log::info(ok ? "zvclient: start-up finished" : "zvclient: start-up failed");
            loop.stop();
        });
    });
    loop.run();
    return exitCode;
}
