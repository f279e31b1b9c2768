#pragma once
// The screens of other subsystems that the home and search tabs open: the
// player, the VOD detail page, the partner-site browser, the VOD tab's
// column list, the live tab's VCS mark, the business browser and the voice
// panel. Start-up installs the ones that exist; a member left empty falls
// back to a placeholder screen naming what it stands for (the live-tab and
// VOD-tab members log a line, the voice member shows the voice service's
// not-ready toast).
#include <functional>
#include <memory>
#include <string>

#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/ui/ViewController.h"
#include "vod/ZVVodInfo.h"

struct ZVHomeNeighbours {
    using Screen = std::shared_ptr<ui::ViewController>;

    // The player on a live channel `playInitTimeBetNow` seconds from now
    // (negative: back in time), for the caller to present.
    std::function<Screen(const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow,
                         const Screen& presentingController)>
        playerForLive;
    // The player on a catch-up programme of a channel from `dateStartPlay`.
    std::function<Screen(const ZVLiveInfoPtr& channel, const ZVEpgPtr& epgPlayback, double dateStartPlay,
                         const Screen& presentingController)>
        playerForPlayback;
    std::function<Screen(const std::string& programId)> vodDetailWithProgramId;
    std::function<Screen(const ZVVodInfoPtr& program)> vodDetailWithProgram;
    std::function<Screen(const std::string& url)> partnerSiteBrowser;
    // Tab 2 is selected first; the VOD tab pushes the column's list.
    std::function<void(const std::string& columnId, const Screen& commandController)> vodColumn;
    // Tab 1 is selected first.
    std::function<void(const std::string& vcs)> liveVcs;
    std::function<Screen(const std::string& url)> businessBrowser;
    // The search panel; the result comes as "noti_voice_result_get".
    std::function<void()> voicePanel;

    static void install(ZVHomeNeighbours neighbours);
    static const ZVHomeNeighbours& installed();

    // ---- what the screens call: the installed member or its fallback ----
    static Screen openPlayerForLive(const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow,
                                    const Screen& presenter);
    static Screen openPlayerForPlayback(const ZVLiveInfoPtr& channel, const ZVEpgPtr& epg, double dateStartPlay,
                                        const Screen& presenter);
    static Screen openVodDetail(const std::string& programId);
    static Screen openVodDetail(const ZVVodInfoPtr& program);
    static Screen openPartnerSite(const std::string& url);
    static void openVodColumn(const std::string& columnId, const Screen& commandController);
    static void openLiveVcs(const std::string& vcs);
    static Screen openBusinessBrowser(const std::string& url);
    static void openVoicePanel();

    static constexpr const char* kVoiceNotReady = "正在准备语音环境，请稍后再试";
};

// The stand-in for a neighbour screen not installed: it names the screen and
// the argument it got. The player's closes itself on a tap.
class ZVHomePlaceholderViewController : public ui::ViewController {
public:
    ZVHomePlaceholderViewController(std::string screenName, std::string argument, bool closesOnTap = false)
        : screenName_(std::move(screenName)), argument_(std::move(argument)), closesOnTap_(closesOnTap) {}
    void viewDidLoad() override;
    const std::string& screenName() const { return screenName_; }
    const std::string& argument() const { return argument_; }

private:
    std::string screenName_, argument_;
    bool closesOnTap_;
};
