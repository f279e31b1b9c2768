/*
 * Runs a programme page: it loads the record and the episodes, fills a top and a bottom panel, and
 * turns taps into playing, favouriting, downloading or pushing to a box. Requests run on the
 * global queue and come back to the main queue, where the page's state and views are changed. The
 * order is initWithNibName, which creates the panels, then viewDidLoad, which places them and
 * starts the loads. Episode taps arrive as indexes into arrCurVodItems, the same list that fills
 * the grids.
 */
#include "vodui/ZVVodDetailViewController.h"

#include <algorithm>

#include "boxlink/ZVBoxInUse.h"
#include "boxlink/ZVUdpUtil.h"
#include "download/ZVDownloadManager.h"
#include "foundation/ZVBackButton.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Settings.h"
#include "platform/sdk/ShareSdk.h"
#include "platform/ui/Window.h"
#include "screens/ZVScreens.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/ZVDBUtil.h"
#include "vod/ZVVodUtil.h"
#include "vodui/VodUiTheme.h"
#include "vodui/ZVVodDiscussViewController.h"
#include "xmpp/ZVXMPPServerUtil.h"

namespace {

// Without a store the result is an empty list, so callers need no check of their own.
std::vector<ZVVodFavoriteInfoPtr> storedFavorites() {
    auto store = ZVDBUtil::sharedSingleton();
    return store ? ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*store) : std::vector<ZVVodFavoriteInfoPtr>{};
}

// Returns the first entry with this id, skipping null entries, or null when there is none.
ZVVodFavoriteInfoPtr favoriteFor(const std::vector<ZVVodFavoriteInfoPtr>& list, const std::string& programId) {
    for (const auto& f : list)
        if (f && f->programID == programId) return f;
    return nullptr;
}

// A missing value and an empty one are treated alike, so a label never ends after its colon.
std::string orUnknown(const std::optional<std::string>& value) {
    return value && !value->empty() ? *value : vodui::text("未知");
}

// Configuration "1", the box application address for a VOD push; blocks.
std::optional<std::string> boxApplicationUrl() {
    core::Json config = ZVSystemUtil::sharedSingleton().getConfigUseCache("1");
    const core::Json* v = core::json::find(config, "1");
    // A missing entry or one that isn't a string counts as no address. sendPushScreenCommand then
    // stops, while sendUdpSwitchScreen goes on with an empty string.
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// The empty alternative stands for "nothing to push" when the list is empty or its first entry is
// null.
ZVBoxContent firstEpisode(const std::vector<ZVVodItemPtr>& items) {
    if (items.empty() || !items.front()) return std::monostate{};
    return items.front();
}

}  // namespace

// With a record given, viewDidLoad fills the panels at once and skips getTheVodInfo. A null record
// gives an empty id.
std::shared_ptr<ZVVodDetailViewController> ZVVodDetailViewController::initWithProgram(const ZVVodInfoPtr& program) {
    return ui::create<ZVVodDetailViewController>(program, program ? program->programID.value_or("") : "", false);
}

// Only the id is known here, so the panels stay unfilled until a request brings the record.
std::shared_ptr<ZVVodDetailViewController> ZVVodDetailViewController::initWithProgrameId(const std::string& programId) {
    return ui::create<ZVVodDetailViewController>(nullptr, programId, false);
}

std::shared_ptr<ZVVodDetailViewController> ZVVodDetailViewController::initWithProgrameIdWithBottomTabbarNotShow(
    const std::string& programId) {
    return ui::create<ZVVodDetailViewController>(nullptr, programId, true);
}

ZVVodDetailViewController::ZVVodDetailViewController(ZVVodInfoPtr program, std::string programId, bool tabbarHidden)
    : theVodInfo(std::move(program)), theVodProgramId(std::move(programId)), isTabbarBottomIsHidden(tabbarHidden) {}

// The panels exist only once initWithNibName has run, hence the checks. Clearing the delegate
// matters because it is a pointer into this object, and the panel may outlive it if someone else
// holds it.
ZVVodDetailViewController::~ZVVodDetailViewController() {
    if (detailTopView) detailTopView->removeFromSuperview();
    if (detailBottomView) {
        detailBottomView->removeFromSuperview();
        detailBottomView->delegateVodBottomView.reset();
    }
}

// Needs a shared owner, so it can't be used in the constructor or the destructor.
std::shared_ptr<ZVVodDetailViewController> ZVVodDetailViewController::self() {
    return std::static_pointer_cast<ZVVodDetailViewController>(shared_from_this());
}

// The panels are made here and not in the constructor because the delegate pointer needs self().
// viewDidLoad uses them without a check, so this has to run first.
void ZVVodDetailViewController::initWithNibName() {
    ZVLogoAndRemoteViewController::initWithNibName();
    detailTopView = ui::create<ZVVodDetailTopView>();
    detailBottomView = ui::create<ZVVodDetailBottomView>();
    detailBottomView->delegateVodBottomView =
        std::shared_ptr<ZVVodDetailBottomViewDelegate>(self(), static_cast<ZVVodDetailBottomViewDelegate*>(this));
    arrCurVodItems.clear();
    arrFavoriteList = storedFavorites();
}

// Binds a button to a method without arguments. Null buttons are skipped, since the top panel
// leaves several slots empty. The old target is removed first because setupVodDetailTopPannel can
// run again when the record arrives, and a second handler would act twice per tap. The weak
// pointer avoids a cycle from page to panel to button and back.
void ZVVodDetailViewController::connect(const std::shared_ptr<ui::Button>& button,
                                        void (ZVVodDetailViewController::*action)()) {
    if (!button) return;
    button->removeTarget(this);
    std::weak_ptr<ZVVodDetailViewController> weak = self();
    button->addTarget(
        this,
        [weak, action](ui::Control&) {
            if (auto s = weak.lock()) ((*s).*action)();
        },
        ui::TouchUpInside);
}

void ZVVodDetailViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    std::weak_ptr<ZVVodDetailViewController> weak = self();
    installBackButton(*this);

    auto root = view();
    root->addSubview(detailTopView);
    // The bars are taken off the screen's height: the navigation bar, the tab
    // bar (unless the opener shows none) and the status bar.
    const double screenHeight = ui::Application::shared().screenBounds().size.height;
    const double topHeight = detailTopView->frame().size.height;
    // On a screen 568 high this gives 568 - 170 - 44 - 48 - 20 = 286, or 334 when the tab bar is
    // hidden.
    double height = screenHeight - topHeight - 44 - 48 - 20;
    if (isTabbarBottomIsHidden) height += 48;
    detailBottomView->resetDetailBottomViewHeight(topHeight, height);
    root->addSubview(detailBottomView);

    // Play and favourite work from the start: a page opened by id whose own
    // record request fails still gets its record from the episode load.
    connect(detailTopView->btPlay, &ZVVodDetailViewController::onHitPlayButton);
    detailTopView->btFavorite->removeTarget(this);
    // Bound by hand because the handler needs the button itself to read and change its selected
    // state, which connect doesn't pass on.
    detailTopView->btFavorite->addTarget(
        this,
        [weak](ui::Control& sender) {
            if (auto s = weak.lock()) s->onHItFavoriteButton(static_cast<ui::Button&>(sender));
        },
        ui::TouchUpInside);

    // Both calls return at once when there is no record yet; the loads below repeat them when one
    // arrives.
    setupVodDetailTopPannel();
    setupVodDetailBottomPanel();
    // Play stays off until getTheVodProgramItemsList brings at least one episode.
    detailTopView->btPlay->setEnabled(false);
    if (!theVodInfo) getTheVodInfo();
    getTheVodProgramItemsList();
}

void ZVVodDetailViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ZVVodDetailViewController::setupVodDetailTopPannel() {
    if (!theVodInfo) return;
    detailTopView->setImageWithProgramImageUrl(theVodInfo->imageUrl.value_or(""));
    // arrFavoriteList was read in initWithNibName. The matching record is kept so that a later tap
    // can mark that same record as deleted.
    if (auto f = favoriteFor(arrFavoriteList, theVodProgramId)) {
        detailTopView->btFavorite->setSelected(true);
        curVodFavoriteInfo = f;
    }
    // The top panel builds none of these three, so each is bound only if someone has filled its
    // slot.
    connect(detailTopView->btPushScreen, &ZVVodDetailViewController::onHitPushScreenButton);
    connect(detailTopView->btDiscuss, &ZVVodDetailViewController::onHitDiscussButton);
    connect(detailTopView->btShare, &ZVVodDetailViewController::onHitShareButton);
    detailTopView->labVodName->setText(theVodInfo->programName.value_or(""));
    detailTopView->labVodPlayer->setText(vodui::text("主演：") + orUnknown(theVodInfo->actors));
    detailTopView->labVodLength->setText(vodui::text("年份：") + orUnknown(theVodInfo->time));
    detailTopView->labVodType->setText(vodui::text("类型：") + orUnknown(theVodInfo->categoryName));
}

void ZVVodDetailViewController::setupVodDetailBottomPanel() {
    if (!theVodInfo) return;
    detailBottomView->onHitButtonDes();
    detailBottomView->texvDes->setText(theVodInfo->programDes.value_or(""));
}

// The request blocks, so it runs off the main queue. The captured pointer keeps the page alive
// until the answer is handled, and a failed request leaves the page as it was.
void ZVVodDetailViewController::getTheVodInfo() {
    auto me = self();
    const std::string id = theVodProgramId;
    core::dispatch::global().async([me, id] {
        auto info = ZVVodUtil::sharedSingleton().getProgramInfo(id, "", "");
        core::dispatch::main().async([me, info] {
            if (!info) return;
            me->theVodInfo = info;
            me->setupVodDetailTopPannel();
            me->setupVodDetailBottomPanel();
        });
    });
}

// Fetches the record again along with the episodes, which lets this load stand in for
// getTheVodInfo if that one fails or is slower. Both requests finish before the main queue is
// entered, so the list and the layout choice are applied in one step.
void ZVVodDetailViewController::getTheVodProgramItemsList() {
    auto me = self();
    const std::string id = theVodProgramId;
    core::dispatch::global().async([me, id] {
        auto& vod = ZVVodUtil::sharedSingleton();
        auto info = vod.getProgramInfo(id, "", "");
        auto items = vod.getProgramInfoItem(id, "", "", "");
        core::dispatch::main().async([me, info, items] {
            // No episodes means no change: play stays disabled and a record fetched here is not
            // used.
            if (!items || items->empty()) return;
            me->arrCurVodItems = *items;
            // A record already in place is kept; the fetched one still goes to the refresh below,
            // where its column picks the layout.
            if (!me->theVodInfo && info) {
                me->theVodInfo = info;
                me->setupVodDetailTopPannel();
                me->setupVodDetailBottomPanel();
            }
            me->detailTopView->btPlay->setEnabled(true);
            me->refreshBottomEpisodeViewWithItmeList(*items, info);
        });
    });
}

void ZVVodDetailViewController::refreshBottomEpisodeViewWithItmeList(const std::vector<ZVVodItemPtr>& items,
                                                                     const ZVVodInfoPtr& info) {
    // Stops a call made from inside a running refresh from rebuilding the grids halfway through.
    if (epsoiedPannelIsRefreshing) return;
    epsoiedPannelIsRefreshing = true;
    bool grouped = false;
    // The grid is split into groups when the record's column is in the stored list: with column
    // "7" and a list of "3" and "7" it is grouped. Entries that aren't strings are ignored, and
    // without a record or a column the plain grid is used.
    if (info && info->columnID) {
        auto ids = ZVPreferenceUtil::getGlobalArrayKey(zvpref::kVodEpisodeGroupColumnId).value_or(core::Json::array());
        for (const auto& v : ids)
            if (v.is_string() && v.get<std::string>() == *info->columnID) grouped = true;
    }
    if (grouped) {
        detailBottomView->refreshEpisodeAndDownloadScrollViewWithSwipeHeader(items);
    } else {
        // The headers go first so that the plain grid is filled at its full height.
        detailBottomView->hideSwipeHeaderAndResetScrollViewSize();
        detailBottomView->refreshEpisodeAndDownloadScrollView(items);
    }
    epsoiedPannelIsRefreshing = false;
}

// Picks up at the watched episode, or at the first one if there is no usable history. The first
// history entry that names both this programme and a loaded episode wins; an entry whose episode
// isn't in the list is passed over. If the history says "3" and that episode is third, index
// becomes 2. Only the episode is looked up, as playback is started at time 0.
void ZVVodDetailViewController::onHitPlayButton() {
    long long index = 0;
    bool found = false;
    if (auto store = ZVDBUtil::sharedSingleton()) {
        for (const auto& h : ZVDBUtil_VodHistory::queryVodHistoryInfoList(*store)) {
            if (found || !h || h->programID != theVodProgramId) continue;
            for (size_t i = 0; i < arrCurVodItems.size(); ++i) {
                if (arrCurVodItems[i] && h->episodeID && arrCurVodItems[i]->episodeID == h->episodeID) {
                    index = static_cast<long long>(i);
                    found = true;
                    break;
                }
            }
        }
    }
    playVodWithItemOffset(index);
}

void ZVVodDetailViewController::playVodWithItemOffset(long long index) {
    // Play and the grid both come through here, so this one check covers bad indexes and also an
    // empty list, where even index 0 is out of range.
    if (index < 0 || index >= static_cast<long long>(arrCurVodItems.size())) return;
    auto player = ZVScreens::open().player();
    if (!player) return;
    player->setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(arrCurVodItems, index, 0.0, theVodInfo,
                                                                         self());
    presentViewController(player->controller(), false, [] {});
}

// Adds three zeros as text, so 1700000000 becomes "1700000000000" without any arithmetic that
// could overflow.
std::string ZVVodDetailViewController::stampNow() { return std::to_string(ZVTimeUtil::getTimeStampNow()) + "000"; }

// Makes a new favourite from the programme record; note that year is taken from time. Status 0
// marks it as live, where a removal sets -1.
ZVVodFavoriteInfoPtr ZVVodDetailViewController::toVodFavoriteInfo(const ZVVodInfo& info) {
    auto f = std::make_shared<ZVVodFavoriteInfo>();
    f->programID = info.programID;
    f->programName = info.programName;
    f->actors = info.actors;
    f->rank = info.rank;
    f->director = info.director;
    f->year = info.time;
    f->imageUrl = info.imageUrl;
    f->localModifyTime = stampNow();
    f->serverModifyTime = "0";
    f->status = 0;
    return f;
}

// The button's selected state decides between adding and removing. Without a record nothing
// happens and the button keeps its state.
void ZVVodDetailViewController::onHItFavoriteButton(ui::Button& button) {
    if (!theVodInfo) return;
    auto& cloud = ZVCloudUtil::sharedSingleton();
    if (!button.isSelected()) {
        // The record handed to the cloud util stays in hand: removing it
        // before the util has stamped and stored it then marks this very
        // record, so the row ends deleted whichever stamping finishes last.
        auto record = toVodFavoriteInfo(*theVodInfo);
        cloud.updateVodFavoriteInfo(record);
        curVodFavoriteInfo = record;
        button.setSelected(true);
        return;
    }
    // With no record in hand the store is read again, so a favourite saved since the page was made
    // can be found.
    if (!curVodFavoriteInfo) {
        arrFavoriteList = storedFavorites();
        curVodFavoriteInfo = favoriteFor(arrFavoriteList, theVodProgramId);
    }
    if (curVodFavoriteInfo) {
        // The record is marked before it is handed over, so the cloud util gets it already deleted
        // and with a new time.
        curVodFavoriteInfo->serverModifyTime = "0";
        curVodFavoriteInfo->localModifyTime = stampNow();
        curVodFavoriteInfo->status = -1;
        cloud.deleteVodFavoriteInfo(curVodFavoriteInfo);
        // Dropped so that the next tap starts from a new record and can't bring this one back.
        curVodFavoriteInfo.reset();
    }
    // The button is cleared even when no stored record was found.
    button.setSelected(false);
}

void ZVVodDetailViewController::onHitPushScreenButton() { sendPushScreenCommand(); }

// With no box in use it only sends out a match request and ends; nothing is pushed later by
// itself. Otherwise the address lookup, which blocks, runs on the global queue and the push is
// sent from the main one.
void ZVVodDetailViewController::sendPushScreenCommand() {
    if (!ZVBoxInUse::shared()->hasBox()) {
        ZVUdpUtil::sharedSingleton().matchServerRequest();
        return;
    }
    auto me = self();
    core::dispatch::global().async([me] {
        auto url = boxApplicationUrl();
        core::dispatch::main().async([me, url] {
            if (!url || me->arrCurVodItems.empty()) return;
            // The box is asked for again because it may have gone while the configuration was
            // being fetched.
            auto host = ZVBoxInUse::shared()->address();
            if (!host) return;
            ZVUdpUtil::sharedSingleton().pushScreen(firstEpisode(me->arrCurVodItems), *url, 2, 0, *host);
        });
    });
}

void ZVVodDetailViewController::onHitDiscussButton() {
    // Bound only after setupVodDetailTopPannel has found a record, so theVodInfo is set when the
    // button is tapped.
    if (auto nav = navigationController())
        nav->pushViewController(ui::create<ZVVodDiscussViewController>(theVodInfo), true);
}

void ZVVodDetailViewController::onHitShareButton() {
    sdk::ShareSdk::shared().presentShareSheet(core::settings::text("share.appKey", ""), kShareText, kShareImage,
                                              {"wxtimeline", "sina", "tencent", "renren"}, self());
}

// Loads the episodes anew and doesn't use arrCurVodItems, so it doesn't depend on the page's own
// load. The id is read before leaving the calling thread. Missing results turn into empty values,
// and the push is still sent.
void ZVVodDetailViewController::sendUdpSwitchScreen(const core::Notification&) {
    auto me = self();
    const std::string id = theVodInfo ? theVodInfo->programID.value_or("") : "";
    core::dispatch::global().async([me, id] {
        auto url = boxApplicationUrl();
        auto items = ZVVodUtil::sharedSingleton().getProgramInfoItem(id, "", "", "");
        core::dispatch::main().async([url, items] {
            auto& link = ZVUdpUtil::sharedSingleton();
            link.pushScreen(firstEpisode(items.value_or(std::vector<ZVVodItemPtr>{})), url.value_or(""), 2, 0,
                            link.deviceConnectIP().value_or(""));
        });
    });
}

void ZVVodDetailViewController::sendXmppSwitchScreen(const core::Notification& note) {
    const std::string* jidPtr = core::infoGet<std::string>(note.userInfo, "jid");
    if (!jidPtr) return;
    // Copied because the pointer leads into the notification, which may be gone by the time the
    // queued work runs.
    const std::string jid = *jidPtr;
    auto me = self();
    const std::string id = theVodInfo ? theVodInfo->programID.value_or("") : "";
    core::dispatch::global().async([me, id, jid] {
        auto items = ZVVodUtil::sharedSingleton().getProgramInfoItem(id, "", "", "");
        core::dispatch::main().async([items, jid] {
            ZVXMPPServerUtil::sharedSingleton().xmppPushScreen(
                firstEpisode(items.value_or(std::vector<ZVVodItemPtr>{})), "", 2, 0, jid);
        });
    });
}

void ZVVodDetailViewController::onHitVodEpisodeInDetailBottomView(long long index) { playVodWithItemOffset(index); }

// The download grid is filled from the same list and in the same order as arrCurVodItems, so the
// index can be used directly once it is in range.
void ZVVodDetailViewController::onHitVodStartDownloadInDetailBottomView(long long index) {
    if (index < 0 || index >= static_cast<long long>(arrCurVodItems.size())) return;
    ZVDownloadManager::sharedSingleton()->addVodDownloadItem(arrCurVodItems[static_cast<size_t>(index)], theVodInfo);
}

void ZVVodDetailViewController::onHitVodPauseDownloadInDetailBottomView(long long index) {
    if (index < 0 || index >= static_cast<long long>(arrCurVodItems.size())) return;
    const auto& item = arrCurVodItems[static_cast<size_t>(index)];
    // The download is looked up by its item id, so an episode without one is ignored.
    if (item && item->programItemID) ZVDownloadManager::sharedSingleton()->changeDownloadStatus(*item->programItemID);
}
