// The client's executable: runs the real start-up against a portal, headless,
// logging each step and drawing each screen it reaches into a folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/DemoWalk.h"
#include "app/QuitSignals.h"
#include "app/RememberedPassword.h"
#include "app/ZVAppComposition.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/desktop/DesktopDisplay.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVThemeManager.h"

namespace {

// An empty string means the option was not given, and main() then falls back: the default portal,
// the home folder as it stands, no pictures folder, no remembered login. The seconds limit a
// headless run and do nothing to a windowed one.
struct Options {
    std::string portal;
    std::string home;
    std::string pngDir;
    std::string rememberUser;
    std::string passwordFile;
    double seconds = 30;
    bool window = false;
    bool verbose = false;
};

void usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--portal URL] [--home FOLDER] [--png-dir FOLDER]\n"
                 "          [--remember-user NAME --password-file FILE] [--seconds N] [--window] [--verbose]\n"
                 "  --remember-user keeps NAME for the automatic login, as a previous session would;\n"
                 "  its password is the first line of FILE (mode 0600), which is removed once read.\n"
                 "  --window shows the screens in a desktop window and runs until it is closed\n"
                 "  (settings display.device, display.scale, display.screenshotDir); every line goes to\n"
                 "  zvclient.log in the home folder and the console shows the steps, warnings and errors,\n"
                 "  everything with --verbose or the setting log.verbose.\n",
                 self);
}

// Stops at the first argument it cannot use, prints the usage and answers false, so main() exits
// with 2. A repeated option keeps its last value, and no arguments at all leave the defaults.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        // Takes the argument after the option and moves i onto it, so the loop's own step passes
        // over it: with --home at 1, its folder at 2 is taken and reading goes on at 3. An option
        // at the end of the line has no value and fails.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string seconds;
        bool ok = true;
        if (std::strcmp(argv[i], "--portal") == 0) ok = value(o.portal);
        else if (std::strcmp(argv[i], "--home") == 0) ok = value(o.home);
        else if (std::strcmp(argv[i], "--png-dir") == 0) ok = value(o.pngDir);
        else if (std::strcmp(argv[i], "--remember-user") == 0) ok = value(o.rememberUser);
        else if (std::strcmp(argv[i], "--password-file") == 0) ok = value(o.passwordFile);
        else if (std::strcmp(argv[i], "--window") == 0) o.window = true;
        else if (std::strcmp(argv[i], "--verbose") == 0) o.verbose = true;
        else if (std::strcmp(argv[i], "--seconds") == 0) {
            // value() must succeed before the number is read. A limit of 0 or less is refused, so
            // the timer in main() gets a positive time.
            ok = value(seconds) && core::text::doubleValue(seconds) > 0;
            if (ok) o.seconds = core::text::doubleValue(seconds);
        } else ok = false;
        if (!ok) {
            usage(argv[0]);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return 2;
    // Set before home() is first asked below, since the log file's path is built from it.
    if (!options.home.empty()) core::files::setHome(options.home);

    auto& loop = core::RunLoop::main();
    // In a window, Ctrl-C and SIGTERM end the client as closing the window
    // does, seen at once on a still screen too. Before any thread starts.
    std::unique_ptr<QuitSignals> quitSignals;
    if (options.window) quitSignals = QuitSignals::install(loop, [&loop](int) { loop.stop(); });
    if (options.window) {
        // A person reads the console: the parts' detail goes to the log file.
        std::string logPath = core::files::home() + "/zvclient.log";
        std::string problem;
        std::error_code ec;
        // The folder may not exist yet. ec is not looked at: opening the log file is the test, and
        // if that fails the client warns and carries on without one.
        std::filesystem::create_directories(core::files::home(), ec);
        if (!core::log::openFile(logPath, &problem)) core::log::warning("zvclient: no log file: " + problem);
        core::log::setConsoleShowsDetail(options.verbose || core::settings::boolean("log.verbose", false));
        core::log::stepf("zvclient: the log is in %s", logPath.c_str());
    }
    ZVAppComposition::installPlatformSeams();
    // A screen or service left unwired would fail silently later: refuse now.
    if (!ZVAppComposition::checkWired()) return 1;
    std::string portal = options.portal.empty() ? ZVNetworkHostUtil::defaultNetworkHost() : options.portal;
    ZVNetworkHostUtil::setNetworkHost(portal);
    core::log::stepf("zvclient: home %s", core::files::home().c_str());
    core::log::stepf("zvclient: device %s", UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32().c_str());
    core::log::stepf("zvclient: portal %s", portal.c_str());

    // The login is stored before the delegate launches, so start-up finds it as if an earlier
    // session had kept it. Without a password file, or with one that cannot be read, the run ends
    // with 2 before any of the three keys is written.
    if (!options.rememberUser.empty()) {
        if (options.passwordFile.empty()) {
            std::fprintf(stderr, "zvclient: --remember-user needs --password-file\n");
            return 2;
        }
        std::string problem;
        auto password = readRememberedPassword(options.passwordFile, &problem);
        if (!password) {
            std::fprintf(stderr, "zvclient: %s\n", problem.c_str());
            return 2;
        }
        ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameAutoLogin, options.rememberUser);
        ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, *password);
        ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, true);
        core::log::stepf("zvclient: remembered %s for the automatic login", options.rememberUser.c_str());
    }
    if (!options.pngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.pngDir, ec);
        if (ec) {
            std::fprintf(stderr, "zvclient: cannot make %s: %s\n", options.pngDir.c_str(), ec.message().c_str());
            return 2;
        }
    }

    // Failure until something proves otherwise: the deadline stops the loop without touching this,
    // so a timed-out run exits with 1. The walk's result, the end of start-up or an opened window
    // replaces it.
    int exitCode = 1;
    auto walk = std::make_unique<DemoWalk>(loop, options.pngDir, [&](int code, const std::string&) {
        exitCode = code;
        // What the skin holds after the walk, and any picture nobody has drawn.
        const ZVThemeManager& skin = ZVThemeManager::sharedSingleton();
        std::string standIns = skin.standInSummary();
        core::log::info("zvclient: skin pictures in memory: " + std::to_string(skin.imageBytes() / 1024) + " KiB; " +
                        (standIns.empty() ? std::string("no stand-ins drawn") : standIns));
        loop.stop();
    });
    auto delegate = ZVAppDelegate::sharedSingleton();
    delegate->setServices(ZVAppComposition::makeServices());
    delegate->onScreenReached = [&](const std::string& screen) {
        // Runs before the checks below, so the screen that ends the run is still handed to the
        // walk for drawing.
        walk->drawScreen(screen, delegate);
        // Start-up ends at the tab bar or, without a login, at the login dialog;
        // in a window the person carries on from there.
        if (!options.window && screen == "tab-bar-ready" && !options.pngDir.empty()) {
            core::log::info("zvclient: start-up finished at " + screen);
            // Returns with the loop still running: the walk's callback above sets the exit code
            // and stops it.
            walk->start(delegate);
            return;
        }
        // Headless runs end here at the tab bar without --png-dir, and at the login dialog with or
        // without it, as no walk is started there.
        if (!options.window && (screen == "tab-bar-ready" || screen == "login-dialog")) {
            exitCode = 0;
            core::log::info("zvclient: start-up finished at " + screen);
            loop.stop();
        }
    };
    std::unique_ptr<ui::DesktopDisplay> display;
    if (options.window) {
        // A person watches in the window: sound goes to the speakers (silently
        // where no device opens) unless the settings say otherwise.
        if (!core::settings::value("media.audioOutput")) core::settings::set("media.audioOutput", "device");
        std::string problem;
        display = ui::DesktopDisplay::open(ui::DesktopDisplayOptions::fromSettings(), &problem);
        if (!display) {
            std::fprintf(stderr, "zvclient: %s\n", problem.c_str());
            return 2;
        }
        exitCode = 0;  // closing the window is the normal end
    }
    // The time runs from here until the loop ends, the walk included: with the default 30, a
    // start-up that takes 4 seconds leaves the walk 26. In a window the timer fires and does
    // nothing.
    auto deadline = loop.schedule(options.seconds, false, [&](core::Timer&) {
        if (options.window) return;
        core::log::error("zvclient: start-up did not finish in time");
        loop.stop();
    });

    ZVAppComposition::startRemoteDuties();
    // The services and the screen hook are set by now; a screen reached during launch would
    // otherwise pass unnoticed.
    delegate->didFinishLaunchingWithOptions();
    delegate->applicationDidBecomeActive();
    loop.run();
    deadline->invalidate();
    // Released by hand to fix the order: left to the end of main(), the display, declared later,
    // would go before the walk.
    walk.reset();
    display.reset();
    return exitCode;
}
