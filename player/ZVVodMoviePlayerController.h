#pragma once
// The VOD controller: the episode in play, its programme and the list.
#include <memory>
#include <vector>

#include "platform/media/MoviePlayerController.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodItem.h"

class ZVVodMoviePlayerController : public media::MoviePlayerController {
public:
    ZVVodItemPtr curVodItem;
    ZVVodInfoPtr curVodInfo;
    std::vector<ZVVodItemPtr> arrProgramItems;
    double initVodBeginTime = 0;
};
