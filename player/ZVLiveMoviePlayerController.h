/*
 * Carries the state of live viewing in public fields that its users read and write directly. It is
 * a movie player controller by type, but preparing and playing are empty overrides, so calls made
 * through the base class start nothing here either. The constructor creates the black player view,
 * which therefore exists before a channel is set.
 */
#pragma once
// The live controller: the channel, its guides and the time-shift state.
#include <memory>
#include <vector>

#include "live/ZVEpg.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "live/ZVLiveNetInfo.h"
#include "live/ZVLiveSite.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/ui/Color.h"
#include "player/ZVAVPlayerView.h"

class ZVLiveMoviePlayerController : public media::MoviePlayerController {
public:
    ZVLiveMoviePlayerController() : viewLiveAVPlayer(std::make_shared<ZVAVPlayerView>()) {
        viewLiveAVPlayer->setBackgroundColor(ui::Color::black());
    }
    // Never opens media of its own.
    void prepareToPlay() override {}
    void play() override {}

    ZVLiveInfoWithCurrentEpgPtr curLiveInfoWithCurEpg;
    std::vector<ZVEpgPtr> arrPlayEpg;
    std::vector<ZVEpgPtr> arrTimeshiftEpg;
    std::vector<ZVEpgPtr> arrCurChannelEpgList;
    double timeMoveBetweenNow = 0;
    double timeMoveTotal = 0;
    bool isFirstInTimeMove = false;
    bool isLivingSwitchToTimemove = false;
    bool isTimemoveSwitchToLiving = false;
    bool isSwitching = false;
    double timeMoveInitBetNow = 0;
    // Starts at 1, whereas the time-move values above start at 0.
    double valueTimeshift = 1;
    ZVLiveNetInfoPtr liveNetInfo;
    ZVLiveSitePtr liveSite;
    std::shared_ptr<ZVAVPlayerView> viewLiveAVPlayer;
};
