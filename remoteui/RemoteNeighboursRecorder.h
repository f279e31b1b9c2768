#pragma once
// A recording stand-in for the remote's neighbours, for tests: it installs
// itself and logs every call with its argument, in order; a purchase screen
// it hands out is a plain controller it keeps a weak hold of.
#include <memory>
#include <string>
#include <vector>

#include "remoteui/ZVRemoteNeighbours.h"

namespace zvremotetest {

struct RemoteNeighboursRecorder {
    std::vector<std::string> calls;
    std::weak_ptr<ui::ViewController> lastPurchaseScreen;

    void install() {
        ZVRemoteNeighbours n;
        n.createSwitchScreenCoordinator = [this] { calls.push_back("coordinator"); };
        n.makePurchaseScreen = [this](const std::string& id) -> std::shared_ptr<ui::ViewController> {
            calls.push_back("purchase:" + id);
            auto screen = ui::create<ui::ViewController>();
            lastPurchaseScreen = screen;
            return screen;
        };
        ZVRemoteNeighbours::install(std::move(n));
    }
    ~RemoteNeighboursRecorder() { ZVRemoteNeighbours::reset(); }
};

}  // namespace zvremotetest
