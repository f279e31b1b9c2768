/*
 * Checks how the playback engine judges a play-right answer, what it tells its delegate and the
 * notification centre while doing so, and how its initialisers and URL helpers derive their
 * values. The tests build engines through the initialisers, largely from tables of cases, and
 * compare return values and public or private state afterwards. Delegate operations and play-right
 * notices go into one shared log, so their relative order can be checked as well as their
 * presence. That works because the engine sends and posts before the call under test returns.
 * Preferences that a case depends on are written before the engine that reads them is built.
 */
#include "player/ZVVideoPlayer.h"
#include "player/testing/EngineTestFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/Dates.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using Log = std::vector<std::string>;

// Answers the two operations a refusal sends, and slot 2.
class RecordingDelegate : public ZVVideoPlayerDelegate {
public:
    explicit RecordingDelegate(Log& log) : log_(log) {}
    void ZVPlayerNeedDisappear(ZVVideoPlayer&) override { log_.push_back("ZVPlayerNeedDisappear"); }
    void ZVPlayerLiveRecharge(ZVVideoPlayer&) override { log_.push_back("ZVPlayerLiveRecharge"); }
    // std::to_string writes six decimals, so 0.25 is logged as "progress 0.250000"; expected
    // entries have to be spelled that way.
    void ZVPlayer_didChangeProgressValue(ZVVideoPlayer&, double v) override {
        log_.push_back("progress " + std::to_string(v));
    }

private:
    // Held by reference, so the log must outlive the delegate. Sharing it with the fixture's
    // notification observer is what puts operations and notices into one sequence.
    Log& log_;
};

// Gives a test a fresh portal environment, a fixed time zone and a log of play-right notices. The
// run loop, time zone, notification centre and live singleton belong to the whole process, so
// SetUp and TearDown both deal with them; otherwise one test's leftovers would reach the next.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        // The time texts in the cases carry no zone, so the device zone is pinned to keep the
        // results independent of the machine that runs the tests.
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        ZVLiveUtil::resetSharedSingleton();
        core::NotificationCenter::defaultCenter().addObserver(this, "", [this](const core::Notification& n) {
            // Searching from position 0 makes this a starts-with test, so notices on other
            // subjects stay out of the log and do not overwrite the last one kept.
            if (n.name.rfind("noti_player_check_right", 0) != 0) return;
            log.push_back(n.name);
            last = n;
        });
    }
    void TearDown() override {
        // The handler captures this fixture and the centre outlives it, so the observer has to go
        // before the members it writes to.
        core::NotificationCenter::defaultCenter().removeObserver(this);
        ZVLiveUtil::resetSharedSingleton();
        core::dates::resetDeviceTimeZone();
        env.reset();
        core::RunLoop::main().resetWithVirtualClock();
    }

    // Writes through liveInfo without allocating it, relying on a default-built
    // ZVLiveInfoWithCurrentEpg to hold one already.
    static ZVLiveInfoWithCurrentEpgPtr channel(const char* id) {
        auto c = std::make_shared<ZVLiveInfoWithCurrentEpg>();
        c->liveInfo->channelID = id;
        return c;
    }
    // Both texts are yyyyMMddHHmmss and are stored as given; nothing here checks that the end
    // follows the start.
    static ZVEpgPtr programme(const char* start, const char* end) {
        auto e = std::make_shared<ZVEpg>();
        e->startTime = start;
        e->endTime = end;
        return e;
    }
    // Builds an engine of the wanted kind with the least data it needs. The three kinds carry
    // different ids, C1, P9 and C3, so a test can tell from an id which source the engine took it
    // from.
    std::shared_ptr<ZVVideoPlayer> engineOfType(ZVMediaType type, const char* vodProgramId = "P9") {
        switch (type) {
        case ZVMediaType::live: return ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1"), 0);
        case ZVMediaType::vod: {
            auto item = std::make_shared<ZVVodItem>();
            item->programID = vodProgramId;
            return ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
                {item}, 0, 0, std::make_shared<ZVVodInfo>());
        }
        // Stands for catch-up, and would also take a media type added later, which then needs a
        // case of its own above.
        default: {
            auto ch = std::make_shared<ZVLiveInfo>();
            ch->channelID = "C3";
            return ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(
                ch, programme("20260101100000", "20260101110000"), std::nullopt);
        }
        }
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env;
    Log log;
    // Replaced by each matching notice and not cleared between cases, so a test should first make
    // sure that its own call posted one.
    core::Notification last;
};

// The preview appendix and duration are filled whatever the code, so the code alone decides
// whether an answer counts as a preview. Only the play appendix varies, since that is where the
// access bits are read from.
ZVAuthErrorInfo result(const char* code, const char* appendix = "") {
    ZVAuthErrorInfo r;
    r.setErrorCode(code);
    r.setStrPlayAppending(appendix);
    r.setStrPreviewAppending("?preview=1");
    r.setPreviewDuration("300");
    return r;
}

// Covers the decision in three parts: the boolean answer, the operations sent to the delegate, and
// the notice posted after them. A preview code answers true and still posts a notice, so a notice
// does not by itself mean that playing is refused.
TEST_F(PlayerTest, EvaluationSendsItsOperationsThenItsNotificationAndAnswers) {
    struct Case {
        const char* code;
        ZVMediaType type;
        // The access bit the media needs, tested against the acl number in the appendix. With mask
        // 2, acl=1 is refused because 1 & 2 is 0, while acl=3 passes because 3 & 2 is 2. An
        // appendix without acl passes on the code alone.
        long long mask;
        const char* appendix;
        // The exact sequence, not a set: a missing, extra or reordered entry fails the case. An
        // empty list means a plain grant that stays silent.
        Log expected;
        bool answer;
    };
    // The recharge operation is expected in just one authResultNoRight row, catch-up with mask 4.
    // Catch-up with mask 1 and live with mask 2 go straight to ZVPlayerNeedDisappear. Codes are
    // compared with their case, so "authresultok" ends as an error.
    const Case cases[] = {
        {"authResultNeedLogin",
         ZVMediaType::live,
         1,
         "",
         {"ZVPlayerNeedDisappear", "noti_player_check_right_login"},
         false},
        {"authResultNeedRelogin", ZVMediaType::vod, 8, "", {"noti_player_check_right_relogin"}, false},
        {"authResultNoRight",
         ZVMediaType::catchUp,
         4,
         "",
         {"ZVPlayerLiveRecharge", "ZVPlayerNeedDisappear", "noti_player_check_right_buy"},
         false},
        {"authResultNoRight",
         ZVMediaType::live,
         2,
         "",
         {"ZVPlayerNeedDisappear", "noti_player_check_right_buy"},
         false},
        {"authResultNoRight",
         ZVMediaType::catchUp,
         1,
         "",
         {"ZVPlayerNeedDisappear", "noti_player_check_right_buy"},
         false},
        {"authResultFailUnknow", ZVMediaType::live, 1, "", {"noti_player_check_right_error"}, false},
        {"authResultNeedLoginWithPreview", ZVMediaType::vod, 8, "", {"noti_player_check_right_login_preview"}, true},
        {"authResultNeedBuyWithPreview", ZVMediaType::catchUp, 4, "", {"noti_player_check_right_buy_preview"}, true},
        {"authResultOk", ZVMediaType::live, 2, "", {}, true},
        {"authResultOk", ZVMediaType::live, 2, "?t=A", {}, true},
        {"authResultOk", ZVMediaType::live, 2, "?t=A&acl=1", {"noti_player_check_right_error"}, false},
        {"authResultOk", ZVMediaType::live, 2, "?t=A&acl=3", {}, true},
        {"authResultOk", ZVMediaType::vod, 8, "acl=15", {}, true},
        {"another_device", ZVMediaType::live, 1, "", {"noti_player_check_right_aother_device"}, false},
        {"needReBuyForExpire", ZVMediaType::vod, 8, "", {"noti_player_check_right_rebuy_expire"}, false},
        {"needReBuyForTimesUseUp", ZVMediaType::vod, 8, "", {"noti_player_check_right_rebuy_times_useup"}, false},
        {"programUnboundProduct", ZVMediaType::vod, 8, "", {"noti_player_check_right_product_unbound"}, false},
        {"userNotExist", ZVMediaType::live, 1, "", {"noti_player_check_right_user_not_exist"}, false},
        {"authResultUserLoginAnotherArea",
         ZVMediaType::live,
         1,
         "",
         {"ZVPlayerNeedDisappear", "noti_player_check_right_user_login_other_area"},
         false},
        // Codes the client cannot read are no right.
        {"somethingNew", ZVMediaType::live, 1, "", {"noti_player_check_right_error"}, false},
        {"", ZVMediaType::vod, 8, "", {"noti_player_check_right_error"}, false},
        {"authresultok", ZVMediaType::live, 1, "", {"noti_player_check_right_error"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " type " + std::to_string(mediaTypeValue(c.type)) + " mask " +
                     std::to_string(c.mask));
        // A new engine per case keeps anything an earlier answer stored from influencing this one.
        auto engine = engineOfType(c.type);
        // This local pointer keeps the delegate alive during the call; the engine does not, as the
        // test of released delegates shows.
        auto delegate = std::make_shared<RecordingDelegate>(log);
        engine->setDelegateZVVideoPlayer(delegate);
        // Cleared after the engine and delegate are set up, so what is compared comes from the
        // evaluation alone.
        log.clear();
        EXPECT_EQ(engine->isPermissionPlayWithAfterAuthUrlAndAclMask(result(c.code, c.appendix), c.mask), c.answer);
        EXPECT_EQ(log, c.expected);
    }
}

// Checks the notice that leads to a purchase: the kind of media, its id when one is known, and the
// objects the screen needs to go on. A value that is not known is left out rather than sent empty.
TEST_F(PlayerTest, PurchaseNotificationCarriesWhatIsKnownOfTheMedia) {
    struct Case {
        const char* name;
        ZVMediaType type;
        const char* vodProgramId;
        int payingType;
        const char* programId;  // nullptr: left out
        std::vector<std::string> objects;
    };
    const Case cases[] = {
        {"live", ZVMediaType::live, "", 1, "C1", {"curLiveInfoWithCurEpg"}},
        {"vod", ZVMediaType::vod, "P9", 2, "P9", {"curVodInfo", "arrProgramItems"}},
        {"vod without programme id", ZVMediaType::vod, "", 2, nullptr, {"curVodInfo", "arrProgramItems"}},
        {"catch-up", ZVMediaType::catchUp, "", 3, "C3", {"curPlaybackChannel", "curPlaybackEpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = engineOfType(c.type, c.vodProgramId);
        // The same mask serves the three kinds of media, because authResultNoRight refuses before
        // any access bit could matter.
        ASSERT_FALSE(engine->isPermissionPlayWithAfterAuthUrlAndAclMask(result("authResultNoRight"), 8));
        ASSERT_EQ(last.name, "noti_player_check_right_buy");
        EXPECT_FALSE(last.object.has_value()) << "posted without a sender";
        auto* type = core::infoGet<int>(last.userInfo, "paying_type");
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(*type, c.payingType);
        // infoGet answers a pointer that is null when the key is absent, which is how a left-out
        // id is told from an empty one.
        auto* id = core::infoGet<std::string>(last.userInfo, "paying_program_id");
        if (c.programId) {
            ASSERT_NE(id, nullptr);
            EXPECT_EQ(*id, c.programId);
        } else {
            EXPECT_EQ(id, nullptr);
        }
        for (const auto& key : c.objects) EXPECT_EQ(last.userInfo.count(key), 1u) << key;
        // Counts the keys so that an unexpected extra one fails too. Live has the type, the id and
        // one object, which makes 3; VOD has 2 + 2 = 4, and without a programme id 2 + 2 - 1 = 3.
        EXPECT_EQ(last.userInfo.size(), 2 + c.objects.size() - (c.programId ? 0 : 1));
    }
    // Missing controllers and channels leave their keys out; the notice goes out all the same.
    auto bare = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(nullptr, 0);
    EXPECT_FALSE(bare->isPermissionPlayWithAfterAuthUrlAndAclMask(result("authResultNoRight"), 1));
    // A live notice normally holds three entries. With a null channel the id and the channel
    // object both drop out, which leaves one.
    EXPECT_EQ(last.userInfo.size(), 1u);
}

// A preview notice hands the whole result on, so the receiver can read the preview appendix and
// its duration without asking the portal again.
TEST_F(PlayerTest, PreviewNotificationsCarryTheResult) {
    auto engine = engineOfType(ZVMediaType::vod);
    EXPECT_TRUE(engine->isPermissionPlayWithAfterAuthUrlAndAclMask(result("authResultNeedBuyWithPreview"), 8));
    auto* data = core::infoGet<ZVAuthErrorInfoPtr>(last.userInfo, "data");
    ASSERT_NE(data, nullptr);
    // The pointer leads to a shared pointer inside userInfo, hence the double dereference.
    EXPECT_EQ((*data)->errorCode(), "authResultNeedBuyWithPreview");
    EXPECT_EQ((*data)->strPreviewAppending(), "?preview=1");
    EXPECT_EQ((*data)->previewDuration(), "300");
}

// One result object carries two independent rights, and both are asked of the same engine, so
// neither evaluation may read the other's code or appendix or leave something behind that changes
// it.
TEST_F(PlayerTest, LiveAndTimeShiftRightsAreEvaluatedWithTheirOwnCodeAppendixAndMask) {
    struct Case {
        const char* name;
        const char* liveCode;
        const char* liveAppendix;
        const char* shiftCode;
        const char* shiftAppendix;
        bool live, shift;
    };
    // The rows pin down the two masks. Live passes with acl=1, so its mask includes bit 1.
    // Time-shift passes with acl=3 but fails with acl=1, so it needs bit 2. An empty time-shift
    // code is refused like an unknown one and leaves the live right untouched.
    const Case cases[] = {
        {"both granted", "authResultOk", "?t=A&acl=1", "authResultOk", "?t=B&acl=3", true, true},
        {"time-shift appendix lacks its bit", "authResultOk", "?t=A&acl=3", "authResultOk", "?t=B&acl=1", true, false},
        {"live refused, time-shift granted", "authResultNoRight", "", "authResultOk", "", false, true},
        {"time-shift code unknown", "authResultOk", "", "", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = engineOfType(ZVMediaType::live);
        ZVLiveAuthErrorInfo r;
        r.setErrorCode(c.liveCode);
        r.setStrPlayAppending(c.liveAppendix);
        r.setErrorCodeTimeShit(c.shiftCode);
        r.setStrTimeShitPlayingAppending(c.shiftAppendix);
        EXPECT_EQ(engine->isPermissionPlayWithAfterAuthUrlAndAclMaskLive(r), c.live);
        EXPECT_EQ(engine->isPermissionPlayWithAfterAuthUrlAndAclMaskTimeShift(r), c.shift);
    }
}

// sendToDelegate reports whether the operation was really answered. It is false without a
// delegate, and also false when the delegate leaves the operation to the base class, as this one
// does with ZVPlayerDidPlay. Callers can therefore tell a handled operation from an ignored one.
TEST_F(PlayerTest, DelegateOperationsGoOnlyToALivingDelegateAndItsAnswersAreKnown) {
    auto engine = engineOfType(ZVMediaType::live);
    EXPECT_FALSE(engine->sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*engine); }));
    auto delegate = std::make_shared<RecordingDelegate>(log);
    engine->setDelegateZVVideoPlayer(delegate);
    EXPECT_TRUE(
        engine->sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayer_didChangeProgressValue(*engine, 0.25); }));
    EXPECT_FALSE(engine->sendToDelegate([&](ZVVideoPlayerDelegate& d) { d.ZVPlayerDidPlay(*engine); }));
    EXPECT_EQ(log, (Log{"progress 0.250000"}));
    // Drops the sole owner. If the engine kept the delegate alive, the refusal below would also
    // log ZVPlayerNeedDisappear.
    delegate.reset();
    log.clear();
    // A released delegate gets nothing; a refusal is still announced.
    EXPECT_FALSE(engine->isPermissionPlayWithAfterAuthUrlAndAclMask(result("authResultNeedLogin"), 1));
    EXPECT_EQ(log, (Log{"noti_player_check_right_login"}));
}

TEST_F(PlayerTest, InitialisersFillTheMediaStateAndTheStartPosition) {
    // Has to be stored before the engines are built, since the live initialiser takes the length
    // of the time-shift window, timeMoveTotal, from this entry.
    core::Preferences::shared().setDictionary("config", core::Json{{"42", 14400}});
    // A negative offset counts back from the live edge and becomes a position in the window: 14400
    // - 600 = 13800. Zero and positive offsets both mean the edge and give 0.
    struct LiveCase {
        double offset;
        double position;
    } live[] = {{-600, 13800}, {0, 0}, {30, 0}};
    for (const auto& c : live) {
        SCOPED_TRACE(c.offset);
        auto e = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(channel("C1"), c.offset);
        EXPECT_EQ(e->typeMediaPlay(), ZVMediaType::live);
        // This numbering is 0 for live, 2 for catch-up and 3 for VOD. The purchase notice's
        // paying_type uses 1, 3 and 2 for the same kinds, so the two must not be exchanged.
        EXPECT_EQ(e->userActionMediaType(), 0u);
        ASSERT_TRUE(e->playerLiveController);
        EXPECT_DOUBLE_EQ(e->playerLiveController->timeMoveTotal, 14400);
        EXPECT_EQ(e->startPositionForPlay(), c.position);
        EXPECT_EQ(e->playerLiveController->viewLiveAVPlayer->superview(), e->viewForPlay);
    }

    auto start = ZVTimeUtil::fullDateForTimeString("20260101100000");
    ASSERT_TRUE(start);
    // The position is the date minus the programme's start, as long as the date lies in the
    // programme with both ends included: 1200 seconds in gives 1200 and the very end gives 3600.
    // One second past the end, a date before the start, or no date gives 0.
    struct CatchUpCase {
        const char* name;
        std::optional<double> date;
        double position;
    } catchUp[] = {
        {"20 minutes in", *start + 1200, 1200}, {"at the start", *start, 0},
        {"at the end", *start + 3600, 3600},    {"before the start", *start - 60, 0},
        {"after the end", *start + 3601, 0},    {"no date", std::nullopt, 0},
    };
    for (const auto& c : catchUp) {
        SCOPED_TRACE(c.name);
        auto ch = std::make_shared<ZVLiveInfo>();
        auto e = ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(
            ch, programme("20260101100000", "20260101110000"), c.date);
        EXPECT_EQ(e->typeMediaPlay(), ZVMediaType::catchUp);
        EXPECT_EQ(e->userActionMediaType(), 2u);
        // The programme has no segment queue here, so no segment is chosen. With a queue the
        // initialiser fills the index, which the segment test checks.
        EXPECT_EQ(e->playerPlaybackController->indexCurPlayInHistoryUrlArr, -1);
        EXPECT_EQ(e->startPositionForPlay(), c.position);
    }

    std::vector<ZVVodItemPtr> items = {std::make_shared<ZVVodItem>(), std::make_shared<ZVVodItem>(),
                                       std::make_shared<ZVVodItem>()};
    // Valid offsets for three items are 0 to 2. Outside that range the controller gets neither an
    // episode nor the list, and the begin time of 120 is dropped to 0.
    struct VodCase {
        int64_t offset;
        bool hasItem;
    } vod[] = {{0, true}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : vod) {
        SCOPED_TRACE(c.offset);
        auto e = ZVVideoPlayer::initPlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(items, c.offset, 120, nullptr);
        EXPECT_EQ(e->typeMediaPlay(), ZVMediaType::vod);
        EXPECT_EQ(e->userActionMediaType(), 3u);
        // The total and the offset are kept as given even when the offset is out of range. Code
        // that uses curPlayOffset as an index must therefore check it, or check curVodItem, first.
        EXPECT_EQ(ZVVideoPlayerTestAccess::totalPlayNum(*e), 3);
        EXPECT_EQ(e->curPlayOffset, c.offset);
        EXPECT_EQ(e->playerVodController->curVodItem != nullptr, c.hasItem);
        EXPECT_EQ(e->playerVodController->arrProgramItems.size(), c.hasItem ? 3u : 0u);
        EXPECT_EQ(e->startPositionForPlay(), c.hasItem ? 120 : 0);
        EXPECT_FALSE(e->playerVodController->curVodInfo);
    }
}

// The host view gets its frame after the engine was built, so the video view has to follow later
// size changes and not merely copy the size it started with.
TEST_F(PlayerTest, VideoViewFollowsTheHostsSize) {
    auto e = engineOfType(ZVMediaType::vod);
    e->viewForPlay->setFrame({{0, 0}, {320, 180}});
    auto video = e->playerVodController->view();
    EXPECT_EQ(video->frame().size.width, 320);
    EXPECT_EQ(video->frame().size.height, 180);
}

// The screen's double tap sends the scaling-mode cycle; the gateway player it
// was meant for is not in use, so the picture keeps the scale it was given.
TEST_F(PlayerTest, TheScalingModeCycleAnswersZeroAndLeavesEveryPictureAsItWas) {
    for (ZVMediaType type : {ZVMediaType::live, ZVMediaType::vod, ZVMediaType::catchUp}) {
        SCOPED_TRACE(type);
        auto e = engineOfType(type);
        // The controller checks let one loop body serve the three kinds of media, as an engine
        // need not have the controllers of the other kinds.
        if (e->playerLiveController)
            e->playerLiveController->viewLiveAVPlayer->setVideoFillMode("AVLayerVideoGravityResizeAspectFill");
        if (e->playerVodController) e->playerVodController->setScalingMode(media::MovieScalingModeFill);
        if (e->playerPlaybackController) e->playerPlaybackController->setScalingMode(media::MovieScalingModeFill);
        // Repeated because a working cycle would move to another mode with each tap; one call
        // could not show that the scale stays put.
        for (int tap = 0; tap < 3; ++tap) EXPECT_EQ(e->setMediaPlayerScalingModeLoop(), 0);
        if (e->playerLiveController) {
            EXPECT_EQ(e->playerLiveController->viewLiveAVPlayer->videoGravity(), "AVLayerVideoGravityResizeAspectFill");
        }
        if (e->playerVodController) {
            EXPECT_EQ(e->playerVodController->scalingMode(), media::MovieScalingModeFill);
        }
        if (e->playerPlaybackController) {
            EXPECT_EQ(e->playerPlaybackController->scalingMode(), media::MovieScalingModeFill);
        }
    }
}

// Follows the path from a segment's file name to its start date, and from those dates to the
// segment that holds a given moment, ending with the initialiser that uses both.
TEST_F(PlayerTest, SegmentDatesAndTheSegmentForATime) {
    // A date needs fourteen digits directly before the first ".mp4", in either case; a query or a
    // later ".MP4" does not disturb it. A bare file name of 18 characters gives no date although
    // its stamp is readable, and so do another extension, a non-digit in the stamp and an absent
    // URL.
    struct DateCase {
        std::optional<std::string> url;
        std::optional<std::string> stamp;
    } dates[] = {
        {"http://h/rec/20260101100000.mp4", "20260101100000"},
        {"http://h/rec/20260101100000.MP4?x=1", "20260101100000"},
        {"http://h/a/20260101100000.mp4/x.MP4", "20260101100000"},
        {"20260101100000.mp4", std::nullopt},  // 18 characters
        {"http://h/rec/20260101100000.ts", std::nullopt},
        {"http://h/rec/2026x101100000.mp4", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.url.value_or("(none)"));
        auto d = ZVVideoPlayer::getDateInPlaybackUrlName(c.url);
        if (c.stamp) {
            ASSERT_TRUE(d);
            EXPECT_EQ(*d, *ZVTimeUtil::fullDateForTimeString(*c.stamp));
        } else {
            EXPECT_FALSE(d);
        }
    }

    // Gives the level names their rank. The queue's keys are matched against these names, and the
    // largest number wins, here "high" with 3.
    core::Preferences::shared().setDictionary("supported_resolution", core::Json{{"low", 1}, {"high", 3}});
    // The lower level has a single, earlier segment, so choosing the wrong level would give index
    // 0 where 1 is expected.
    core::Json queue = {{"low", {"http://h/l/20260101090000.mp4"}},
                        {"high",
                         {"http://h/r/20260101100000.mp4", "http://h/r/20260101103000.mp4", "http://h/r/nodate",
                          "http://h/r/20260101110000.mp4"}}};
    double t0 = *ZVTimeUtil::fullDateForTimeString("20260101100000");
    // The index is that of the last segment starting at or before the time, and 0 when even the
    // first starts later. t0 + 2000 is 10:33:20, after the second segment's 10:30. At t0 + 7200
    // the 11:00 segment would fit, but the undated entry before it ends the walk at 1.
    struct IndexCase {
        const char* name;
        double time;
        int64_t index;
    } indexes[] = {
        {"first starts later", t0 - 1, 0},
        {"at the first", t0, 0},
        {"inside the second", t0 + 2000, 1},
        {"the walk stops at a segment without a date", t0 + 7200, 1},
    };
    for (const auto& c : indexes) {
        SCOPED_TRACE(c.name);
        // The lookup writes the level in use, so a shared engine would carry the level from one
        // case into the next.
        auto e = engineOfType(ZVMediaType::catchUp);
        EXPECT_EQ(e->getIndexOfHistoryQueueWithDicHistoryUrlAndAbsoluteTime(queue, c.time), c.index);
        EXPECT_EQ(ZVVideoPlayerTestAccess::strBitriteInUse(*e), "3")
            << "the highest level is taken and becomes the level in use";
    }
    // The catch-up initialiser places the programme's start date in its queue.
    auto epg = programme("20260101100000", "20260101110000");
    // Must be set before the engine is built, because the initialiser itself looks up the segment.
    epg->dicmHistoryUrlQueue = queue;
    auto e = ZVVideoPlayer::initPlayerWithPlaybackChannelAndPlaybackEpg(std::make_shared<ZVLiveInfo>(), epg, t0 + 1900);
    // t0 + 1900 is 10:31:40, which falls in the segment that starts at 10:30, the second of the
    // queue.
    EXPECT_EQ(e->playerPlaybackController->indexCurPlayInHistoryUrlArr, 1);
}

// Checks the conversion between a channel's live and time-shift URLs in both directions, including
// which level is picked and that asking for a URL leaves the engine's level as it was.
TEST_F(PlayerTest, TimeShiftAndLiveUrlsOfTheChannelInPlay) {
    core::Preferences::shared().setDictionary("supported_resolution", core::Json{{"sd", 1}, {"hd", 3}});
    struct Case {
        const char* name;
        core::Json live, shift;
        std::optional<std::string> level;
        const char* timeShiftUrl;
        const char* liveUrl;
        std::optional<std::string> levelAfter;
    };
    // Making a live URL time-shift puts DVR, offset and duration at the front of the query and
    // moves an existing k=1 behind them. A channel's own time-shift entry is used unchanged. A
    // live URL already marked dvr, in either case, also stays as it is for time-shift and loses
    // the mark for live.
    const Case cases[] = {
        {"live URL made time-shift, highest level",
         {{"sd", "http://h/sd.m3u8"}, {"hd", "http://h/hd.m3u8?k=1"}},
         core::Json::object(),
         std::nullopt,
         "http://h/hd.m3u8?DVR&offset=7200&duration=7200&k=1",
         "http://h/hd.m3u8?k=1",
         std::nullopt},
        {"level in use",
         {{"sd", "http://h/sd.m3u8"}, {"hd", "http://h/hd.m3u8"}},
         core::Json::object(),
         "1",
         "http://h/sd.m3u8?DVR&offset=7200&duration=7200",
         "http://h/sd.m3u8",
         "1"},
        {"own time-shift entry",
         {{"hd", "http://h/hd.m3u8"}},
         {{"hd", "http://h/ts.m3u8?DVR"}},
         std::nullopt,
         "http://h/ts.m3u8?DVR",
         "http://h/hd.m3u8",
         std::nullopt},
        {"live URL that is time-shift",
         {{"hd", "http://h/hd.m3u8?dvr&x=1"}},
         core::Json::object(),
         std::nullopt,
         "http://h/hd.m3u8?dvr&x=1",
         "http://h/hd.m3u8?x=1",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ch = channel("C1");
        ch->liveInfo->channelUrl = c.live;
        ch->liveInfo->timeshiftUrl = c.shift;
        auto e = ZVVideoPlayer::initPlayerWithLiveInfoWithCurEpg(ch, 0);
        // Set directly instead of through the configuration; it supplies both the offset and the
        // duration of 7200 in the expected URLs.
        e->playerLiveController->timeMoveTotal = 7200;
        // The level in use beats the ranking: "1" selects sd although hd ranks higher. Without one
        // the highest level is taken.
        ZVVideoPlayerTestAccess::strBitriteInUse(*e) = c.level;
        EXPECT_EQ(e->getTimeShiftUrlWithLivingUrl(), c.timeShiftUrl);
        EXPECT_EQ(e->getLivingUrlWithTimeShiftUrl(), c.liveUrl);
        // Unlike the catch-up lookups, which record the level they choose, these two leave an
        // unset level unset.
        EXPECT_EQ(ZVVideoPlayerTestAccess::strBitriteInUse(*e), c.levelAfter);
        EXPECT_TRUE(ZVVideoPlayer::isTimeShiftUrl(e->getTimeShiftUrlWithLivingUrl()));
    }
}

// An index outside the chosen level's list gives an empty URL instead of failing, at both ends: 2
// is one past the last entry and -1 is the value for no segment.
TEST_F(PlayerTest, SegmentUrlOfTheQueue) {
    core::Preferences::shared().setDictionary("supported_resolution", core::Json{{"low", 1}, {"high", 3}});
    // Index 1 exists in the higher level alone, so the answer "h1" also proves which list was
    // used.
    core::Json queue = {{"low", {"l0"}}, {"high", {"h0", "h1"}}};
    auto e = engineOfType(ZVMediaType::catchUp);
    EXPECT_EQ(e->getPlaybackUrlWithDicHistoryUrl(queue, 1), "h1");
    EXPECT_EQ(e->getPlaybackUrlWithDicHistoryUrl(queue, 2), "");
    EXPECT_EQ(e->getPlaybackUrlWithDicHistoryUrl(queue, -1), "");
    EXPECT_EQ(ZVVideoPlayerTestAccess::strBitriteInUse(*e), "3");
}

// The appendix starts with a question mark, which turns into an ampersand when the URL already has
// a query. If either part is empty the result is empty, so a missing appendix does not fall back
// to the bare URL and callers have to treat an empty result as nothing to play.
TEST_F(PlayerTest, JoiningTheAppendixForPlay) {
    EXPECT_EQ(
        ZVVideoPlayer::getRealUrlForPlayWithOrginalUrlAndAppendInfo("http://h/x?DVR&offset=7200&duration=7200", "?t=A"),
        "http://h/x?DVR&offset=7200&duration=7200&t=A");
    EXPECT_EQ(ZVVideoPlayer::getRealUrlForPlayWithOrginalUrlAndAppendInfo("", "?t=A"), "");
    EXPECT_EQ(ZVVideoPlayer::getRealUrlForPlayWithOrginalUrlAndAppendInfo("http://h/x", ""), "");
}

}  // namespace
