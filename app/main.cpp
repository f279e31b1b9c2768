// The client's executable: runs the real start-up against a portal, headless,
// logging each step and drawing each screen it reaches into a folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/QuitSignals.h"
#include "app/RememberedPassword.h"
#include "app/ZVAppComposition.h"
#include "foundation/ZVImageUtil.h"
#include "home/ZVChannelInfoView.h"
#include "home/ZVRecommandColumnTitleView.h"
#include "home/ZVRecommandViewController.h"
#include "home/ZVWelcomeHeader.h"
#include "pay/ZVBusinessInfoView.h"
#include "platform/media/VideoSurface.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "vod/ZVVodInfoView.h"
#include "vod/ZVVodServicesInfoView.h"
#include "liveui/ZVLiveEpgViewController.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "shell/ZVUITabBarController.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/ui/DesktopDisplay.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVPreferenceUtil.h"
#include "vodui/ZVVodCategoryViewController.h"
#include "vodui/ZVVodDetailViewController.h"
#include "vodui/ZVVodViewController.h"

namespace {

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

// Calls `visit` for `view` and every view under it.
template <typename Visit>
void eachView(const std::shared_ptr<ui::View>& view, const Visit& visit) {
    if (!view) return;
    visit(view);
    for (const auto& sub : view->subviews()) eachView(sub, visit);
}

// Whether every picture the views under `root` wait for is in the image
// cache, so a drawing shows them rather than their placeholders.
bool picturesArrived(const std::shared_ptr<ui::View>& root) {
    bool all = true;
    auto images = ZVImageUtil::sharedSingleton();
    eachView(root, [&](const std::shared_ptr<ui::View>& v) {
        std::string url;
        if (auto cell = std::dynamic_pointer_cast<ZVWelcomeCell>(v)) url = cell->imageUrl();
        else if (auto channel = std::dynamic_pointer_cast<ZVChannelInfoView>(v)) url = channel->curImageUrl();
        else if (auto service = std::dynamic_pointer_cast<ZVBusinessInfoView>(v)) url = service->curImageUrl();
        else if (auto site = std::dynamic_pointer_cast<ZVVodServicesInfoView>(v)) url = site->curImageUrl();
        else if (auto programme = std::dynamic_pointer_cast<ZVVodInfoView>(v)) url = programme->curImageUrl;
        else if (auto title = std::dynamic_pointer_cast<ZVRecommandColumnTitleView>(v)) url = title->curImageUrl();
        if (!url.empty() && !images->imageInMemory(url)) all = false;
    });
    return all;
}

// Whether a decoded picture is on a video surface under `root`.
bool decodedFrameShown(const std::shared_ptr<ui::View>& root) {
    bool shown = false;
    eachView(root, [&](const std::shared_ptr<ui::View>& v) {
        auto video = std::dynamic_pointer_cast<media::VideoSurfaceView>(v);
        if (video && video->surface() && video->surface()->hasFrame() && video->surface()->latest().picture)
            shown = true;
    });
    return shown;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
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
        std::filesystem::create_directories(core::files::home(), ec);
        if (!core::log::openFile(logPath, &problem)) core::log::warning("zvclient: no log file: " + problem);
        core::log::setConsoleShowsDetail(options.verbose || core::settings::boolean("log.verbose", false));
        core::log::stepf("zvclient: the log is in %s", logPath.c_str());
    }
    ZVAppComposition::installPlatformSeams();
    std::string portal = options.portal.empty() ? ZVNetworkHostUtil::defaultNetworkHost() : options.portal;
    ZVNetworkHostUtil::setNetworkHost(portal);
    core::log::stepf("zvclient: home %s", core::files::home().c_str());
    core::log::stepf("zvclient: device %s", UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32().c_str());
    core::log::stepf("zvclient: portal %s", portal.c_str());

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

    int exitCode = 1;
    int pictures = 0;
    // `inFlight`: what animations move is drawn where it is now, as a window shows it.
    auto draw = [&](const std::string& what, bool inFlight = false) {
        if (options.pngDir.empty()) return;
        ui::Application::shared().layoutAll();
        char name[32];
        std::snprintf(name, sizeof name, "%02d-", ++pictures);
        std::string path = options.pngDir + "/" + name + what + ".png";
        ui::RenderOptions render;
        render.animationsInFlight = inFlight;
        bool ok = ui::Renderer::writeScreenPng(path, 2, render);
        core::log::infof("zvclient: %s %s", ok ? "wrote" : "could not write", path.c_str());
    };
    // After start-up the demo walks the home tab, then the live tab: its
    // channels with their programmes, then the first channel's guide for today.
    core::TimerPtr walk;
    auto finish = [&](int code, const std::string& why) {
        exitCode = code;
        core::log::info("zvclient: " + why);
        if (walk) walk->invalidate();
        loop.stop();
    };
    // Last, the first channel of the live tab (the demo's live stream) in the
    // player, until a decoded picture is on the screen; then the player closes.
    auto walkPlayer = [&](const std::shared_ptr<ZVAppDelegate>& d) {
        auto tabs = d->tabBarController();
        auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(1)) : nullptr;
        auto live = nav ? std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(nav->viewControllers().front())
                        : nullptr;
        if (!live) return finish(1, "demo: no live tab");
        core::log::info("zvclient: demo: selecting the live tab again");
        tabs->setSelectedIndex(1);
        if (nav->viewControllers().size() > 1) nav->popToRootViewControllerAnimated(false);
        if (walk) walk->invalidate();
        walk = loop.schedule(0.2, true, [&, d, live, nav, stepPtr = std::make_shared<int>(0)](core::Timer&) {
            int& at = *stepPtr;
            if (nav->isTransitioning()) return;
            if (at == 0) {
                auto table = live->tableAt(0);
                if (!table || live->getLiveListWithTableTag(0).empty()) return;
                const auto& first = live->getLiveListWithTableTag(0).front();
                core::log::info("zvclient: demo: opening " + first->liveInfo->channelName.value_or("the first channel") +
                                " in the player from its row");
                live->didSelectRow(*table, ui::IndexPath{0, 0});
                at = 1;
                return;
            }
            // The window's root presents the player for the live tab.
            auto window = d->window();
            auto root = window ? window->rootViewController() : nullptr;
            auto player = std::dynamic_pointer_cast<ZViPhonePlayerViewController>(
                root ? root->presentedViewController() : nullptr);
            if (at == 1) {
                if (!player || !player->isViewLoaded() || !decodedFrameShown(player->view())) return;
                core::log::info("zvclient: demo: the player shows the first decoded picture");
                draw("player");
                core::log::info("zvclient: demo: closing the player");
                player->cleanAndDismissPlayer();
                at = 2;
                return;
            }
            if (player) return;
            core::log::info("zvclient: demo: the player is closed");
            finish(0, "demo finished after the player");
        });
    };
    // Then the VOD tab: its columns and sites, the first column's programmes
    // and the first programme's detail page with its episodes.
    auto walkVodTab = [&](const std::shared_ptr<ZVAppDelegate>& d) {
        auto tabs = d->tabBarController();
        auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(2)) : nullptr;
        auto vod = nav ? std::dynamic_pointer_cast<ZVVodCategoryViewController>(nav->viewControllers().front()) : nullptr;
        if (!vod) return finish(1, "demo: no VOD tab");
        core::log::info("zvclient: demo: selecting the VOD tab");
        tabs->setSelectedIndex(2);
        if (walk) walk->invalidate();
        walk = loop.schedule(0.2, true, [&, vod, nav, stepPtr = std::make_shared<int>(0)](core::Timer&) {
            int& at = *stepPtr;
            if (nav->isTransitioning()) return;
            if (at == 0) {
                if (vod->arrVodCategory.empty() || vod->arrVodService.empty()) return;
                core::log::info("zvclient: demo: the VOD tab shows its columns and sites");
                draw("vod-tab");
                core::log::info("zvclient: demo: opening the first column");
                vod->onHitCategorySquareInCategoryCell(vod->arrVodCategory.front());
                at = 1;
                return;
            }
            if (at == 1) {
                auto list = std::dynamic_pointer_cast<ZVVodViewController>(nav->topViewController());
                if (!list || list->arrVodInfoShow.empty()) return;
                core::log::info("zvclient: demo: the column's programmes are shown; opening the first");
                list->onHitVodInfoInCell(list->arrVodInfoShow.front());
                at = 2;
                return;
            }
            auto detail = std::dynamic_pointer_cast<ZVVodDetailViewController>(nav->topViewController());
            if (!detail || detail->arrCurVodItems.empty()) return;
            core::log::info("zvclient: demo: the programme's episodes are shown");
            draw("vod-detail");
            walk->invalidate();
            loop.post([&] { walkPlayer(ZVAppDelegate::sharedSingleton()); });
        });
    };
    auto walkLiveTab = [&](const std::shared_ptr<ZVAppDelegate>& d) {
        auto tabs = d->tabBarController();
        auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(1)) : nullptr;
        auto live = nav ? std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(nav->viewControllers().front())
                        : nullptr;
        if (!live) return finish(1, "demo: no live tab");
        core::log::info("zvclient: demo: selecting the live tab");
        tabs->setSelectedIndex(1);
        walk = loop.schedule(0.2, true, [&, live, nav, stepPtr = std::make_shared<int>(0)](core::Timer&) {
            int& at = *stepPtr;
            if (at == 0) {
                if (live->getLiveListWithTableTag(0).empty() || live->dicmLiveCurEpg.empty()) return;
                core::log::info("zvclient: demo: the live tab shows its channels and programmes");
                draw("live-tab");
                auto first = live->getLiveListWithTableTag(0).front();
                core::log::info("zvclient: demo: opening the guide of the first channel");
                live->onHitCurLiveInfoCellEpgButton(first);
                at = 1;
                return;
            }
            auto epg = std::dynamic_pointer_cast<ZVLiveEpgViewController>(nav->topViewController());
            if (!epg || !epg->viewLiveEpgBottom || nav->isTransitioning()) return;
            auto today = epg->viewLiveEpgBottom->tableWithTag(ZVLiveEpgBottomSwipeView::kTagBase +
                                                              static_cast<int>(epg->viewLiveEpgBottom->_playbackMaxDays));
            if (!today || today->numberOfRows(0) == 0) return;
            core::log::info("zvclient: demo: today's guide is shown");
            draw("live-epg");
            // The next walk starts outside this timer's own call.
            walk->invalidate();
            loop.post([&] { walkVodTab(ZVAppDelegate::sharedSingleton()); });
        });
    };
    // First the home tab: its carousel with the advert, the notice strip and
    // the sections, each with its pictures.
    auto walkHomeTab = [&](const std::shared_ptr<ZVAppDelegate>& d) {
        auto tabs = d->tabBarController();
        auto nav = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(0)) : nullptr;
        auto home = nav ? std::dynamic_pointer_cast<ZVRecommandViewController>(nav->viewControllers().front()) : nullptr;
        if (!home) return finish(1, "demo: no home tab");
        core::log::info("zvclient: demo: showing the home tab");
        tabs->setSelectedIndex(0);
        walk = loop.schedule(0.2, true, [&, home, stepPtr = std::make_shared<int>(0)](core::Timer&) {
            int& at = *stepPtr;
            const auto& welcomes = home->arrWelcomes();
            const bool advert = std::any_of(welcomes.begin(), welcomes.end(), ZVRecommandViewController::isAdItem);
            if (at == 0) {
                if (!advert) return;
                core::log::info("zvclient: demo: the carousel holds its advert");
                at = 1;
            }
            if (at == 1) {
                auto notices = home->noticeView();
                if (!notices || notices->arrNotice().empty() || !notices->window()) return;
                core::log::info("zvclient: demo: the notice strip runs");
                at = 2;
            }
            if (at == 2) {
                if (home->arrRecommandColumn().empty() || home->arrCha().empty()) return;
                core::log::info("zvclient: demo: the home sections are shown");
                at = 3;
            }
            ui::Application::shared().layoutAll();
            if (!picturesArrived(home->view())) return;
            core::log::info("zvclient: demo: the home tab's pictures have arrived");
            // The notice strip's text shows on its way across.
            draw("home", true);
            walk->invalidate();
            loop.post([&] { walkLiveTab(ZVAppDelegate::sharedSingleton()); });
        });
    };
    auto delegate = ZVAppDelegate::sharedSingleton();
    delegate->setServices(ZVAppComposition::makeServices());
    delegate->onScreenReached = [&](const std::string& screen) {
        if (!options.pngDir.empty()) {
            ui::Application::shared().layoutAll();
            char name[32];
            std::snprintf(name, sizeof name, "%02d-", ++pictures);
            std::string path = options.pngDir + "/" + name + screen + ".png";
            bool ok = ui::Renderer::writeScreenPng(path, 2);
            core::log::stepf("zvclient: %s %s", ok ? "wrote" : "could not write", path.c_str());
            // At launch the loading view covers the start page; draw the page itself too.
            auto window = delegate->window();
            auto root = window ? window->rootViewController() : nullptr;
            if (screen == "start-page" && root && root->isViewLoaded()) {
                std::string page = options.pngDir + "/" + name + screen + "-behind-loading.png";
                bool pageOk = ui::Renderer::writePng(*root->view(), page, 2);
                core::log::infof("zvclient: %s %s", pageOk ? "wrote" : "could not write", page.c_str());
            }
        }
        // Start-up ends at the tab bar or, without a login, at the login dialog;
        // in a window the person carries on from there.
        if (!options.window && screen == "tab-bar-ready" && !options.pngDir.empty()) {
            core::log::info("zvclient: start-up finished at " + screen);
            walkHomeTab(delegate);
            return;
        }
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
    auto deadline = loop.schedule(options.seconds, false, [&](core::Timer&) {
        if (options.window) return;
        core::log::error("zvclient: start-up did not finish in time");
        loop.stop();
    });

    delegate->didFinishLaunchingWithOptions();
    delegate->applicationDidBecomeActive();
    loop.run();
    deadline->invalidate();
    display.reset();
    return exitCode;
}
