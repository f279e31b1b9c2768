#pragma once
// The catch-up controller: the channel, the past programme and the recording in play.
#include <cstdint>
#include <memory>
#include <optional>

#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "platform/media/MoviePlayerController.h"

class ZVPlaybackMoviePlayerController : public media::MoviePlayerController {
public:
    ZVLiveInfoPtr curPlaybackChannel;
    ZVEpgPtr curPlaybackEpg;
    // Seconds since 1970; none when the programme plays from its start.
    std::optional<double> datePlaybackInitAbsoluteTime;
    int64_t indexCurPlayInHistoryUrlArr = -1;
    double seeBackBeginTimeBetFileName = 0;
    double seeBackEndTimeBetFileName = 0;
    double initPlaybackBeginTime = 0;
};
