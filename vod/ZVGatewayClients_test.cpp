// The gateway clients against a loopback HTTP server serving fixture replies.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/core/Dates.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "shell/ZVPreferenceUtil.h"
#include "testing/PortalTestEnvironment.h"
#include "vod/ZVGWLiveUtil.h"
#include "vod/ZVGWVodUtil_A7.h"
#include "vod/ZVGWVodUtil_M1.h"

namespace {

using zvtest::Answer;

// One notification as the observer caught it. Name and payload are copied, so a test can examine
// them after the main queue has run dry instead of asserting inside the callback; onMain is taken
// at delivery, the only moment it can be known.
struct Seen {
    std::string name;
    core::UserInfo userInfo;
    bool onMain;
};

// Shared set-up for the gateway tests. The usual path is: register a reply with serveXml, call a
// client with url(path), then call drained() to let the main queue deliver and to collect what was
// announced. The request itself is finished when the client call returns, which is why tests look
// at server().requests() without waiting; the notifications follow on the main run loop.
class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        core::RunLoop::main().resetWithVirtualClock();
        // A fixed zone makes the converted times independent of the machine: the schedule replies
        // carry UTC, and 2026-12-27T00:00:00Z has to come out as 20261227080000, eight hours
        // later.
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        // Records notifications whose name begins with "gw"; rfind with position 0 can match
        // nowhere else. Others are ignored so they can't upset the exact counts and orders the
        // tests compare. The handler captures the fixture and is registered under its address, the
        // key TearDown removes it by.
        core::NotificationCenter::defaultCenter().addObserver(this, "", [this](const core::Notification& n) {
            if (n.name.rfind("gw", 0) != 0) return;
            // The handler runs on whichever thread delivers, and one test reads the list while a
            // background block is still working, so access goes through the mutex.
            std::lock_guard<std::mutex> guard(mutex_);
            seen_.push_back({n.name, n.userInfo, core::dispatch::isMainThread()});
        });
        ZVPreferenceUtil::setGlobalKey("gw_vod_m3_portal_address", "http://m3:99");
        ZVPreferenceUtil::setGlobalKey("gw_vod_a7_server_url", "http://a7");
    }
    void TearDown() override {
        // The observer goes first, because its handler points into this fixture. Work still queued
        // then runs without being recorded, and the environment with its portal is destroyed last,
        // after that work is done.
        core::NotificationCenter::defaultCenter().removeObserver(this);
        core::RunLoop::main().runUntilIdle();
        core::dates::resetDeviceTimeZone();
        env_.reset();
    }
    zvtest::FakePortal& server() { return env_->portal(); }
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server().port()) + path; }
    // The status defaults to 200; several tests pass an error status to show that the body is read
    // all the same. Calling it again with the same path changes the reply for the next request.
    void serveXml(const std::string& path, const std::string& xml, int status = 200) {
        server().serveHttp(path, Answer::http(status, xml, "text/xml; charset=utf-8"));
    }
    // Hands over what has arrived since the last call and empties the list, so consecutive
    // requests in one test can be checked separately. The lock is taken after the loop has gone
    // idle: the handler locks the same non-recursive mutex, and holding it while the loop runs
    // would block delivery for good.
    std::vector<Seen> drained() {
        core::RunLoop::main().runUntilIdle();
        std::lock_guard<std::mutex> guard(mutex_);
        auto out = seen_;
        seen_.clear();
        return out;
    }
    static std::vector<std::string> names(const std::vector<Seen>& seen) {
        std::vector<std::string> out;
        for (const auto& s : seen) out.push_back(s.name);
        return out;
    }
    // Reads one payload value and throws if the lookup finds nothing, so a missing key fails the
    // test with its name instead of dereferencing null. It returns a copy, which stays valid when
    // the recorded notification is gone.
    template <class T>
    static T get(const Seen& seen, const std::string& key) {
        const T* value = core::infoGet<T>(seen.userInfo, key);
        if (!value) throw std::runtime_error("no " + key);
        return *value;
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
    std::mutex mutex_;
    // Guarded by mutex_ and kept in order of arrival, which the tests that compare whole lists of
    // names depend on.
    std::vector<Seen> seen_;
};

// ---------------------------------------------------------------- navigation (A7)

TEST_F(GatewayTest, RequestFormsOfTheNavigationClient) {
    serveXml("/ValidatePlayEligibility", R"(<PlayEligibility price="3" orderFlag="1"/>)");
    serveXml("/GetPrograms", "<Programs/>");
    auto a7 = std::make_shared<ZVGWVodUtil_A7>();
    a7->postGetFolderContentsXml(url("/ValidatePlayEligibility"), "<Validate/>", std::string("ctl"));
    // The request can be checked before draining, since only the announcement waits for the main
    // queue.
    auto r = server().requests().back();
    EXPECT_EQ(r.httpMethod, "POST");
    EXPECT_EQ(r.header("Content-Type"), "text/xml");
    EXPECT_EQ(r.body, "<Validate/>");
    auto seen = drained();
    ASSERT_EQ(names(seen), std::vector<std::string>{ZVGWVodUtil_A7::kPlayEligibilityNotification});
    EXPECT_EQ(get<std::string>(seen[0], "method"), "ValidatePlayEligibility");
    EXPECT_EQ(get<std::string>(seen[0], "controller"), "ctl");
    auto eligibility = get<GWPlayEligibilityPtr>(seen[0], "PlayEligibility");
    EXPECT_EQ(eligibility->price, "3");
    // The served element has no such attribute, so the field must come out unset.
    EXPECT_FALSE(eligibility->rental);

    a7 = std::make_shared<ZVGWVodUtil_A7>();
    // The reply is registered under the bare path; the query part only travels with the request
    // and doesn't keep the reply from being found.
    a7->gwGetTimeshiftEpg(url("/GetPrograms?day=0"));
    r = server().requests().back();
    EXPECT_EQ(r.httpMethod, "GET");
    EXPECT_EQ(r.header("User-Agent"), "My GW APP User Agent");
    seen = drained();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(get<std::string>(seen[0], "isTimeshift"), "ture");
    // No caller's object was passed, so the key is left out altogether, not sent with an empty
    // value.
    EXPECT_EQ(seen[0].userInfo.count("controller"), 0u);
}

// Results arrive on the main queue with the caller's object, also when the
// request ran on a background queue; the client lives until then.
TEST_F(GatewayTest, NotificationsComeOnTheMainQueueWithTheController) {
    serveXml("/SelectionStart", R"(<StartResponse purchaseToken="pt" previewAssetId="pv"/>)");
    auto controller = std::make_shared<int>(7);
    // Atomic because the background block sets it while the wait on the main thread reads it.
    std::atomic<bool> done{false};
    // The controller is captured by value, the fixture and done by reference, so this scope must
    // outlast the block. The client is a temporary: the test's only reference to it ends with the
    // statement that starts the request, before the main queue has delivered anything.
    core::dispatch::global().async([&, controller] {
        std::make_shared<ZVGWVodUtil_A7>()->getGetFolderContentsXml(url("/SelectionStart"), controller);
        done = true;
    });
    std::vector<Seen> seen;
    // Both conditions are needed. done alone may be true before the notification is delivered, and
    // a recorded notification alone doesn't show that the block has finished with the variables it
    // refers to.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] {
        std::lock_guard<std::mutex> guard(mutex_);
        return done && !seen_.empty();
    }));
    seen = drained();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].onMain);
    EXPECT_EQ(seen[0].name, ZVGWVodUtil_A7::kSelectionStartNotification);
    // Comparing shared pointers compares addresses, so this demands the very object that was
    // passed in, not another int holding 7.
    EXPECT_EQ(get<std::shared_ptr<int>>(seen[0], "controller"), controller);
    EXPECT_EQ(get<GWSelectionStartPtr>(seen[0], "StartResponse")->purchaseToken, "pt");
}

TEST_F(GatewayTest, LeadingBlankLinesAndBrokenReplies) {
    struct Case {
        const char* name;
        std::string body;
        size_t notifications;
    };
    const std::string reply =
        R"(<?xml version="1.0"?><ChannelSelectionStartResponse purchaseToken="t" previewAssetId="p"/>)";
    // Two CRLF pairs in front are removed and the reply is read. A single pair is left in place,
    // and XML allows nothing before its declaration, so parsing fails at once. In the malformed
    // case the start response is already complete when the stray x element breaks the document,
    // hence one notification. Each body is served with status 503, so the counts also show that
    // the status doesn't decide.
    const std::vector<Case> cases = {
        {"plain", reply, 1},
        {"one blank line pair dropped", "\r\n\r\n" + reply, 1},
        {"a single pair stays and breaks the declaration", "\r\n" + reply, 0},
        {"malformed after a complete element", "<r><ChannelSelectionStartResponse/><x></r>", 1},
        {"not XML", "Service Unavailable", 0},
        {"an entity attack", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveXml("/ChannelSelectionStart", c.body, 503);
        std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(url("/ChannelSelectionStart"));
        auto seen = drained();
        ASSERT_EQ(seen.size(), c.notifications);
        if (c.notifications) {
            auto start = get<GWSelectionStartPtr>(seen[0], "channelSelectionStart");
            // Holds for the full reply too: it carries previewAssetId="p", yet for this element
            // the field is expected to stay unset.
            EXPECT_FALSE(start->previewAssetId);
        }
    }
    // From here nothing answers at the address, and the call must return without announcing
    // anything. The portal isn't started again, so this has to stay the last step of the test.
    server().stop();
    std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(url("/ChannelSelectionStart"));
    EXPECT_TRUE(drained().empty());
}

TEST_F(GatewayTest, FolderTree) {
    serveXml("/GetFolderContents", R"(<FolderContents totalResults="5">
        <ChildFolder assetId="c0" nodeType="0" name="Films"/>
        <Image posterUrl="p/c0.jpg"/>
        <ChildFolder assetId="c1" nodeType="1" name="Series"/>
        <ChildFolder assetId="top" nodeType="5" parentAssetId="8"/>
        <ChildFolder assetId="sub" nodeType="5" parentAssetId="c1"/>
        <ChildFolder assetId="subsub" nodeType="5" parentAssetId="sub"/>
        <ChildFolder assetId="orphan" nodeType="5" parentAssetId="nowhere"/>
        <ChildFolder assetId="p1" nodeType="2" name="no info text"/>
        <ChildFolder assetId="c2" nodeType="1"/>
      </FolderContents>)");
    std::make_shared<ZVGWVodUtil_A7>()->getGetFolderContentsXml(url("/GetFolderContents"));
    auto seen = drained();
    ASSERT_EQ(names(seen), std::vector<std::string>{ZVGWVodUtil_A7::kColumnNotification});
    auto tree = get<GWVodColumnTree>(seen[0], "dictGWVod");
    // The top level comes out in id order, not reply order: c2 is the last element served, yet it
    // stands before "top". A column of nodeType 5 with parent "8" lands at the top, while "sub"
    // hangs below c1, and "orphan", whose parent doesn't occur, and "p1" with nodeType 2 are not
    // top columns.
    std::vector<std::string> top;
    for (const auto& [id, column] : tree) top.push_back(id);
    EXPECT_EQ(top, (std::vector<std::string>{"c0", "c1", "c2", "top"}));
    // An Image element belongs to the column read just before it, here c0.
    EXPECT_EQ(tree["c0"]->imageUrl, "http://a7/p/c0.jpg");
    EXPECT_EQ(tree["c0"]->columnName, "Films");
    EXPECT_EQ(tree["c2"]->columnName, "");
    // Asserted rather than expected: the checks that follow index the nested map, and indexing a
    // missing id would insert an empty pointer and then dereference it.
    ASSERT_EQ(tree["c1"]->dictSubItem.count("sub"), 1u);
    EXPECT_EQ(tree["c1"]->dictSubItem["sub"]->dictSubItem.count("subsub"), 1u);
    EXPECT_EQ(tree["c1"]->dictSubItem["sub"]->parentColumnID, "c1");
}

// Each of 3000 columns names the one before it as parent. Without a bound the tree would be 3000
// levels deep, and so would the recursion of anything that walks it that way.
TEST_F(GatewayTest, DeepAndRepetitiveTreesStayCheap) {
    std::string xml = "<FolderContents><ChildFolder assetId=\"n0\" nodeType=\"0\"/>";
    for (int i = 1; i < 3000; ++i)
        xml += "<ChildFolder assetId=\"n" + std::to_string(i) + "\" parentAssetId=\"n" + std::to_string(i - 1) + "\"/>";
    xml += "<ChildFolder assetId=\"c\" nodeType=\"1\"/></FolderContents>";
    serveXml("/Deep", xml);
    std::make_shared<ZVGWVodUtil_A7>()->getGetFolderContentsXml(url("/Deep"));
    auto seen = drained();
    ASSERT_EQ(seen.size(), 1u);
    auto column = get<GWVodColumnTree>(seen[0], "dictGWVod")["n0"];
    // Counts the steps down from n0, with one child per level. 63 steps plus n0 itself make 64
    // levels, so n63 is the last column in the tree and n64 is already left out.
    int depth = 0;
    while (!column->dictSubItem.empty()) {
        column = column->dictSubItem.begin()->second;
        ++depth;
    }
    // The tree stops at 64 levels; deeper columns stay out of it.
    EXPECT_EQ(depth, 63);
}

// The tree as text, "id{child,child}" with children in id order; a column met
// again below itself would show as "CYCLE".
std::string treeText(const GWVodColumnTree& tree, std::vector<const ZVVodColumn*>& path) {
    std::string out;
    for (const auto& [id, column] : tree) {
        if (!out.empty()) out += ",";
        out += id;
        // Compares addresses, not ids. A child may rightly carry its parent's id, as in "a{a}",
        // when it is a different column; only the same object met again among its own ancestors is
        // a cycle. Returning here is also what ends the recursion in that case.
        if (std::find(path.begin(), path.end(), column.get()) != path.end()) return out + "CYCLE";
        if (column->dictSubItem.empty()) continue;
        // path holds exactly the ancestors of the columns being printed. Popping afterwards keeps
        // a column in one branch from being taken for an ancestor in the next.
        path.push_back(column.get());
        out += "{" + treeText(column->dictSubItem, path) + "}";
        path.pop_back();
    }
    return out;
}

// Columns that name themselves, an ancestor or a replaced column as their
// parent: the walk that places them must neither touch a freed column nor
// make a column its own descendant.
TEST_F(GatewayTest, ColumnsNamingThemselvesOrAnAncestorAsParent) {
    // tree is the expected text, and null means that no notification may come. In "an ancestor as
    // parent" the first three columns build a{b{c}}. The last b again names a as its parent and
    // takes the place of the first b; the old one goes together with c below it, which leaves
    // a{b}.
    struct Case {
        const char* name;
        const char* reply;
        const char* tree;
    } cases[] = {
        // Served as it was seen: no folder list, so nothing is announced.
        {"the reply that freed a column mid-walk",
         R"(<r><ChildFolder assetId="a" nodeType="0"/><ChildFolder assetId="a" parentAssetId="a" nodeType="3"/><ChildFolder assetId="a" parentAssetId="a" nodeType="3"/></r>)",
         nullptr},
        {"the same as a folder list",
         R"(<FolderContents><ChildFolder assetId="a" nodeType="0"/><ChildFolder assetId="a" parentAssetId="a" nodeType="3"/><ChildFolder assetId="a" parentAssetId="a" nodeType="3"/><ChildFolder assetId="z" nodeType="1"/></FolderContents>)",
         "a{a},z"},
        {"itself as parent, many times",
         R"(<FolderContents><ChildFolder assetId="a" nodeType="0"/><ChildFolder assetId="a" parentAssetId="a"/><ChildFolder assetId="a" parentAssetId="a"/><ChildFolder assetId="a" parentAssetId="a"/><ChildFolder assetId="a" parentAssetId="a"/></FolderContents>)",
         "a{a}"},
        {"an ancestor as parent",
         R"(<FolderContents><ChildFolder assetId="a" nodeType="0"/><ChildFolder assetId="b" parentAssetId="a"/><ChildFolder assetId="c" parentAssetId="b"/><ChildFolder assetId="a" parentAssetId="c"/><ChildFolder assetId="b" parentAssetId="a"/></FolderContents>)",
         "a{b}"},
        {"a replaced column that was a parent further down",
         R"(<FolderContents><ChildFolder assetId="a" nodeType="0"/><ChildFolder assetId="b" parentAssetId="a"/><ChildFolder assetId="a" parentAssetId="b"/><ChildFolder assetId="b" parentAssetId="a"/><ChildFolder assetId="c" parentAssetId="b"/></FolderContents>)",
         "a{b{c}}"},
        {"a top column replaced after it had children",
         R"(<FolderContents><ChildFolder assetId="a" nodeType="0"/><ChildFolder assetId="b" parentAssetId="a"/><ChildFolder assetId="a" nodeType="1"/><ChildFolder assetId="c" parentAssetId="b"/><ChildFolder assetId="d" parentAssetId="a"/></FolderContents>)",
         "a{d}"},
    };
    // The last case shows what replacing a top column costs: the second a takes the first one's
    // place without its child b, so c, which names b, finds no parent, while d hangs below the new
    // a. The result is a{d}.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveXml("/GetFolderContents", c.reply);
        std::make_shared<ZVGWVodUtil_A7>()->getGetFolderContentsXml(url("/GetFolderContents"));
        auto seen = drained();
        if (!c.tree) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(names(seen), std::vector<std::string>{ZVGWVodUtil_A7::kColumnNotification});
        // Starts empty for each case, as pointers left from an earlier tree would refer to columns
        // that may be gone, and a reused address would look like a cycle.
        std::vector<const ZVVodColumn*> path;
        EXPECT_EQ(treeText(get<GWVodColumnTree>(seen[0], "dictGWVod"), path), c.tree);
    }
}

TEST_F(GatewayTest, ProgrammeEntries) {
    serveXml("/GetItemList", R"(<FolderContents>
        <serviceInfo serviceId="offer0" price="100"/>
        <SelectableItem id="i1" assetId="a1" providerId="pv" name="One" summarMedium="" infoText="info one"
                        actors="x" orderNumber="7.5" progTimeLength="90" runtime="01:30" imageFile="/img/1.jpg"/>
        <folderDetails actors="A, B" publishDate="2014" selectableItemCount="3"/>
        <Image posterUrl="post/1.jpg"/>
        <SelectableItem id="i2" assetId="a2" name="Two" summarMedium="sum two" serviceId="own"/>
        <folderDetails/>
        <Director>Jane
Doe</Director>
      </FolderContents>)");
    std::make_shared<ZVGWVodUtil_A7>()->getGetFolderContentsXml(url("/GetItemList"));
    auto seen = drained();
    // The end of "serviceInfo" also hands out the list read so far.
    ASSERT_EQ(names(seen),
              (std::vector<std::string>{ZVGWVodUtil_A7::kItemDataNotification, ZVGWVodUtil_A7::kVodInfoNotification}));
    auto programmes = zvgw::programsOf(get<GWVodList>(seen[1], "arrGWVodInfo"));
    ASSERT_EQ(programmes.size(), 2u);
    // The values come from several elements. The empty summarMedium gives way to infoText,
    // folderDetails replaces the actors "x" by "A, B", the Image element wins over imageFile, and
    // progTimeLength is shown rather than runtime. The service id is that of the serviceInfo read
    // before the items.
    const auto& one = *programmes[0];
    EXPECT_TRUE(one.isFromGW);
    EXPECT_EQ(one.programID, "i1");
    EXPECT_EQ(one.programDes, "info one");
    EXPECT_EQ(one.actors, "A, B");
    EXPECT_EQ(one.time, "2014");
    EXPECT_EQ(one.selectableltemCount, "3");
    EXPECT_DOUBLE_EQ(one.rank, 7.5);
    EXPECT_EQ(one.displayRunTime, "90");
    EXPECT_EQ(one.gwServiceID, "offer0");
    EXPECT_EQ(one.imageUrl, "http://a7/post/1.jpg");
    // Shows that nothing leaks from the first programme: its own serviceId beats "offer0", the
    // bare folderDetails gives empty actors and a count of "0", and the poster that belonged to
    // the first one is not carried over.
    const auto& two = *programmes[1];
    EXPECT_EQ(two.programDes, "sum two");
    EXPECT_EQ(two.gwServiceID, "own");
    EXPECT_EQ(two.actors, "");
    EXPECT_EQ(two.selectableltemCount, "0");
    EXPECT_FALSE(two.imageUrl);
    // The line break inside the Director text is dropped and the two pieces are joined without a
    // space.
    EXPECT_EQ(two.director, "JaneDoe");
}

TEST_F(GatewayTest, SeriesEpisodes) {
    serveXml("/GetSeries", R"(<FolderContents>
        <Director>Old Hand</Director>
        <SelectableItem id="e1" assetId="m1" providerId="p" name="Ep 1" progTimeLength="2700x" director="attr"
                        imageFile="/e1.jpg"/>
        <SelectableItem id="e2" assetId="m2" name="Ep 2"/>
        <Image posterUrl="series.jpg"/>
      </FolderContents>)");
    std::make_shared<ZVGWVodUtil_A7>()->postGetSeriesXml(url("/GetSeries"), "<q/>");
    auto seen = drained();
    ASSERT_EQ(names(seen), std::vector<std::string>{ZVGWVodUtil_A7::kSeriesNotification});
    auto episodes = zvgw::episodesOf(get<GWVodList>(seen[0], "arrGWVodInfo"));
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[0]->programItemID, "e1");
    EXPECT_EQ(episodes[0]->movieAssetID, "m1");
    // "2700x" counts as 2700: the leading digits are used and the rest is ignored.
    EXPECT_EQ(episodes[0]->movieLength, 2700);
    // The Director element before the items wins over the item's own attribute, "attr".
    EXPECT_EQ(episodes[0]->itemDirector, "Old Hand");
    EXPECT_TRUE(episodes[0]->isFromGW);
    // The image that follows the list is every episode's.
    EXPECT_EQ(episodes[0]->ItemImageUrl, "http://a7/series.jpg");
    EXPECT_EQ(episodes[1]->ItemImageUrl, "http://a7/series.jpg");
}

TEST_F(GatewayTest, ItemDataAndAssociatedFolders) {
    const std::string itemData =
        R"(<ItemData><SelectableItem id="i" assetId="a"/><serviceInfo serviceId="s"/></ItemData>)";
    serveXml("/GetItemData", itemData);
    std::make_shared<ZVGWVodUtil_A7>()->getGetFolderContentsXml(url("/GetItemData"));
    auto seen = drained();
    ASSERT_EQ(names(seen),
              (std::vector<std::string>{ZVGWVodUtil_A7::kItemDataNotification, ZVGWVodUtil_A7::kItemDataNotification}));
    // Two notifications share one name here: the end of serviceInfo sends the first and the end of
    // ItemData the second. The test reads the later one, under the key "ItemData".
    auto programmes = zvgw::programsOf(get<GWVodList>(seen[1], "ItemData"));
    ASSERT_EQ(programmes.size(), 1u);
    // The service id applies to an item already read, as serviceInfo follows it in this reply; in
    // the folder list above it came before the items.
    EXPECT_EQ(programmes[0]->gwServiceID, "s");

    serveXml(
        "/GetAssociatedFolderContents",
        R"(<AssociatedFolderContents><SelectableItem id="x"/><serviceInfo serviceId="s"/></AssociatedFolderContents>)");
    std::make_shared<ZVGWVodUtil_A7>()->getGetAssociateFolderContentsXml(url("/GetAssociatedFolderContents"));
    seen = drained();
    // The same item and serviceInfo inside this element must not cause an item notification of
    // their own; the associated list is the single announcement.
    ASSERT_EQ(names(seen), std::vector<std::string>{ZVGWVodUtil_A7::kAssociatedNotification});
    EXPECT_EQ(get<GWVodList>(seen[0], "arrGWVodInfo").size(), 1u);
}

TEST_F(GatewayTest, ChannelsAndTheirProgrammes) {
    serveXml("/GetChannels", R"(<Channels>
        <Channel channelID="c1" serviceId="101" tsId="2" onId="3" tVAnyTimeOrderFlag="1" isTVAnyTime="1"/>
        <Channel channelID="c2" serviceId="102" tvAnyTimeOrderFlag="1"/>
      </Channels>)");
    std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(url("/GetChannels"));
    auto seen = drained();
    ASSERT_EQ(seen.size(), 1u);
    auto channels = get<std::vector<GWChannelPtr>>(seen[0], "arrGWChannel");
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0]->tvAnyTimeOrderFlag, "1");
    // XML attribute names are case-sensitive. The field is filled from "tVAnyTimeOrderFlag", so
    // the second channel's "tvAnyTimeOrderFlag" is not picked up.
    EXPECT_FALSE(channels[1]->tvAnyTimeOrderFlag);
    EXPECT_EQ(channels[0]->parameter->onetId, "3");
    EXPECT_EQ(channels[1]->parameter->serviceId, "102");
    // Each channel needs its own parameter object; with a shared one, both channels would show the
    // ids read last.
    EXPECT_NE(channels[0]->parameter, channels[1]->parameter);

    serveXml("/GetPrograms", R"(<Programs>
        <program channelId="c1" programId="late" programName="Late" startDateTime="2026-12-27 22:00:00"
                 endDateTime="2026-12-27 23:00:00" isTVAnyTime="1"/>
        <program channelId="c1" programId="empty"/>
        <program channelId="c1" programId="early" programName="Early" startDateTime="2026-12-27 08:00:00"
                 endDateTime="2026-12-27 09:00:00"/>
        <program programId="bad" programName="Bad" startDateTime="27.12.2026"/>
      </Programs>)");
    std::make_shared<ZVGWVodUtil_A7>()->gwGetTimeshiftEpg(url("/GetPrograms"), std::string("screen"));
    seen = drained();
    ASSERT_EQ(seen.size(), 1u);
    auto programmes = get<std::vector<ZVGWEpgPtr>>(seen[0], "arrGWChannelPrograms");
    // Four programmes are served and three remain: the one with neither name nor times is dropped.
    // "bad" has a name and stays, although its start date can't be read. The order is by end time,
    // so "early" moves ahead of "late" in spite of the reply's order.
    ASSERT_EQ(programmes.size(), 3u);
    EXPECT_EQ(programmes[0]->programID, "bad");  // no end time sorts first
    EXPECT_FALSE(programmes[0]->startTime);
    EXPECT_EQ(programmes[1]->programID, "early");
    // These stamps name no zone and are only reformatted: 08:00:00 stays 08:00:00. The schedule
    // replies, by contrast, carry UTC and are shifted.
    EXPECT_EQ(programmes[1]->startTime, "20261227080000");
    EXPECT_EQ(programmes[2]->programID, "late");
    EXPECT_EQ(programmes[2]->isTVAnyTime, "1");
    for (const auto& p : programmes) {
        ASSERT_EQ(p->historyUrl.size(), 1u);
        EXPECT_EQ(p->historyUrl["4"].get<std::string>().rfind("http://", 0), 0u);
    }
}

TEST_F(GatewayTest, NavigationErrorsAndPurchases) {
    struct Case {
        const char* name;
        const char* xml;
        std::vector<std::string> order;  // on the calling thread first, then the main queue
    };
    // The message counts as well as the code: 401 with the text about the missing resume record
    // gives a special notification and the general one, while 401 with "x" gives just the general
    // one. A reply without a code announces nothing. A PurchaseResult inside Purchase is announced
    // twice under the same name.
    const std::vector<Case> cases = {
        {"resume point missing",
         R"(<NavServerResponse code="401" message="没有查找到断点续播记录！"/>)",
         {ZVGWVodUtil_A7::kResumePointFailedNotification, ZVGWVodUtil_A7::kMethodFailedNotification}},
        {"other 401", R"(<NavServerResponse code="401" message="x"/>)", {ZVGWVodUtil_A7::kMethodFailedNotification}},
        {"not bought",
         R"(<NavServerResponse code="2009" message="您未订购该栏目，请到营业厅购买"/>)",
         {ZVGWVodUtil_A7::kNotBoughtNotification, ZVGWVodUtil_A7::kMethodFailedNotification}},
        {"no code", R"(<NavServerResponse message="x"/>)", {}},
        {"purchase",
         R"(<Purchase><PurchaseResult orderId="o1" result="0"/></Purchase>)",
         {ZVGWVodUtil_A7::kPurchaseNotification, ZVGWVodUtil_A7::kPurchaseNotification}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The address is the same for each case, so the difference in what is announced comes from
        // the reply alone.
        serveXml("/SetResumePoint", c.xml);
        std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(url("/SetResumePoint"), std::string("ctl"));
        auto seen = drained();
        EXPECT_EQ(names(seen), c.order);
        // The notifications carry different payloads: the one for a missing resume point has no
        // code, while the general failure must bring both the code and the caller's object. Both
        // purchase notifications are checked for the order id, not just the first.
        for (const auto& s : seen) {
            if (s.name == ZVGWVodUtil_A7::kResumePointFailedNotification) {
                EXPECT_EQ(s.userInfo.count("code"), 0u);
            } else if (s.name == ZVGWVodUtil_A7::kMethodFailedNotification) {
                EXPECT_EQ(get<std::string>(s, "controller"), "ctl");
                EXPECT_FALSE(get<std::string>(s, "code").empty());
            } else if (s.name == ZVGWVodUtil_A7::kPurchaseNotification) {
                EXPECT_EQ(get<GWAttributes>(s, "Purchase").at("orderId"), "o1");
            }
        }
    }
}

// ---------------------------------------------------------------- play session (M1, M3)

TEST_F(GatewayTest, PlaySessionReplies) {
    serveXml("/RequestPlay", "\r\n\r\n<RequestPlayResult clientSessionId=\"cs\" playUrl=\"rtsp://p\"/>");
    auto m1 = std::make_shared<ZVGWVodUtil_M1>();
    m1->postGetConfig(url("/RequestPlay"), "<RequestPlay/>", std::string("player"));
    EXPECT_EQ(server().requests().back().header("Content-Type"), "text/xml");
    auto seen = drained();
    ASSERT_EQ(names(seen), std::vector<std::string>{ZVGWVodUtil_M1::kPlayInfoNotification});
    // Listeners have to use the key "RequestPlayReult", exactly so spelled; the next check makes
    // sure the result isn't also sent under the element's own name.
    EXPECT_EQ(get<GWRequestPlayPtr>(seen[0], "RequestPlayReult")->playUrl, "rtsp://p");
    EXPECT_EQ(seen[0].userInfo.count("RequestPlayResult"), 0u);
    EXPECT_EQ(get<std::string>(seen[0], "controller"), "player");

    serveXml("/Play", R"(<ErrorResponse code="805" message="gone"/>)", 500);
    std::make_shared<ZVGWVodUtil_M1>()->postGetConfig(url("/Play"), "<Play/>");
    seen = drained();
    ASSERT_EQ(names(seen), std::vector<std::string>{ZVGWVodUtil_M1::kPlayFailedNotification});
    EXPECT_EQ(get<GWRequestErrorResponsePtr>(seen[0], "ErrorResponse")->code, "805");

    // An old value is planted so the test can tell clearing from leaving alone: a configuration
    // reply without attributes must overwrite the stored settings with empty text.
    ZVPreferenceUtil::setGlobalKey("gw_device_id", "old");
    serveXml("/GetConfig", R"(<GetConfigResult/>)");
    std::make_shared<ZVGWVodUtil_M1>()->postGetConfig(url("/GetConfig"), "<GetConfig/>");
    seen = drained();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(get<GWConfigInfoPtr>(seen[0], "GetConfigResult")->userType, "");
    for (const char* key : {"gw_device_id", "gw_client_id", "gw_account", "gw_regionCode"})
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(key), "") << key;
    serveXml("/GetConfig", R"(<GetConfigResult deviceId="d" client="c" caRegionCode="r" account="acc"/>)");
    std::make_shared<ZVGWVodUtil_M1>()->postGetConfig(url("/GetConfig"), "<GetConfig/>");
    drained();
    // The stored region code is taken from the attribute caRegionCode.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("gw_regionCode"), "r");
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("gw_account"), "acc");
}

TEST_F(GatewayTest, PlaySessionFailuresTellThePlayerNothingButWhatWasComplete) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::vector<std::string> notifications;
    };
    // What matters is where the document breaks. With the stray x element behind it, the play
    // result was complete and is announced; with the broken part in front, the parser stops before
    // reaching the result. The status plays no part, as the 502 with a valid result shows.
    const std::vector<Case> cases = {
        {"an error status with a play result is still read",
         R"(<RequestPlayResult playUrl="rtsp://p"/>)",
         502,
         {ZVGWVodUtil_M1::kPlayInfoNotification}},
        {"malformed after a complete result",
         R"(<r><RequestPlayResult playUrl="rtsp://p"/><x></r>)",
         200,
         {ZVGWVodUtil_M1::kPlayInfoNotification}},
        {"malformed before any result", R"(<r><x></r><RequestPlayResult playUrl="rtsp://p"/>)", 200, {}},
        {"not XML", "Bad Gateway", 502, {}},
        {"an empty body", "", 200, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveXml("/RequestPlay", c.body, c.status);
        std::make_shared<ZVGWVodUtil_M1>()->postGetConfig(url("/RequestPlay"), "<RequestPlay/>");
        EXPECT_EQ(names(drained()), c.notifications);
    }
    // No gateway at all: nothing is parsed and nothing is told.
    server().stop();
    std::make_shared<ZVGWVodUtil_M1>()->postGetConfig(url("/RequestPlay"), "<RequestPlay/>");
    EXPECT_TRUE(drained().empty());
}

TEST_F(GatewayTest, UserInformationService) {
    ZVPreferenceUtil::setGlobalKey("gw_vod_m3_server_url", url("/m3"));
    // Removes the address stored by SetUp, so the value found after the call can only have come
    // from the reply.
    ZVPreferenceUtil::removeGlobalKey("gw_vod_m3_portal_address");
    server().serveHttp("/m3", Answer::http(200, R"({"data": {"UserInfo": {"account": "", "customerGroup": "g"},
                                                             "Portal": {"address": "10.0.0.5", "port": 8080}}})",
                                           "application/json"));
    auto m1 = std::make_shared<ZVGWVodUtil_M1>();
    // An empty account yields no user, but the portal part of the same reply is still used: its
    // address and numeric port are joined into one stored URL.
    EXPECT_FALSE(m1->syncPostVodInfoFromM3());
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("gw_vod_m3_portal_address"), "http://10.0.0.5:8080");
    auto request = core::json::parse(server().requests().back().body);
    ASSERT_TRUE(request);
    // Compares parsed JSON, so the order of members and the spacing of the request body don't
    // matter.
    EXPECT_EQ(*request, core::Json::parse(R"({"method": "getVodInfo", "type": "3", "user": "", "token": "",
                                              "parameters": {}})"));

    server().serveHttp("/m3", Answer::http(200, R"({"data": {"UserInfo": {"account": "acc", "customerGroup": 5,
                                                                          "adminPassword": "pw"}}})"));
    std::vector<std::string> logs;
    core::log::setSink([&](std::string_view line) { logs.emplace_back(line); });
    // The same client asks again and gets the new reply, so the earlier failure was not kept. The
    // sink writes into a local vector and is reset right after the call, before the checks.
    auto user = m1->syncPostVodInfoFromM3();
    core::log::resetSink();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->account, "acc");
    // The group is served as the number 5 instead of a string, so it is treated as unset while the
    // rest of the user is kept.
    EXPECT_FALSE(user->customerGroup);
    EXPECT_EQ(user->adminPassword, "pw");
    // The closing quote is part of the search text, so this looks for the password as it stands in
    // the JSON reply; no log line may contain it.
    for (const auto& line : logs) EXPECT_EQ(line.find("pw\""), std::string::npos) << line;
    const size_t before = server().requestCount();
    // After a success the client answers from the user it keeps: the result is the same and the
    // portal's request count doesn't move.
    EXPECT_EQ(m1->syncPostVodInfoFromM3(), user);
    EXPECT_EQ(server().requestCount(), before);

    // A new client per body, because one that already holds a user would answer without sending a
    // request. The bodies fail at successive depths: not JSON, no object at the root, data of the
    // wrong kind, and a null account, which ends like an empty one with no user.
    for (const char* body : {"not json", "[1]", R"({"data": []})", R"({"data": {"UserInfo": {"account": null}}})"}) {
        SCOPED_TRACE(body);
        server().serveHttp("/m3", Answer::http(200, body));
        EXPECT_FALSE(std::make_shared<ZVGWVodUtil_M1>()->syncPostVodInfoFromM3());
    }
}

TEST_F(GatewayTest, PortalType) {
    // The two lists pin the borders with neighbouring codes: 999 and 1000, 2099 and 2100, 4199 and
    // 4200, 6999 and 7000 fall on opposite sides. Negative numbers and text that is no number get
    // 100 as well.
    for (const char* code : {"1000", "2099", "2400", "3400", "4199", "6999"})
        EXPECT_EQ(ZVGWVodUtil_M1::getPortalType(code), 99) << code;
    for (const char* code : {"999", "2100", "4200", "7000", "0", "-1500", "abc", ""})
        EXPECT_EQ(ZVGWVodUtil_M1::getPortalType(code), 100) << code;
}

// ---------------------------------------------------------------- schedule

TEST_F(GatewayTest, DaySchedule) {
    serveXml("/epg", R"(<GetProgramScheduleResult hostTime="2026-12-27T04:00:00Z" count="4" status="0">
        <ProgramEvent eventID="e1" title="News" beginDate="2026-12-27T00:00:00Z" endDate="2026-12-27T01:00:00Z"/>
        <ProgramEvent eventID="e2" title="" beginDate="" endDate=""/>
        <ProgramEvent eventID="e3" title="Only a title"/>
        <ProgramEvent eventID="e4" title="Film" beginDate="2026-12-27T01:00:00Z" endDate="2026-12-27T03:00:00Z"/>
      </GetProgramScheduleResult>)");
    auto epg = std::make_shared<ZVGWLiveUtil>();
    // The third argument comes back in the payload under a key that depends on its type: a long
    // long arrives as "day", a string, as in the second request, as "channelId". Hence the LL
    // suffix.
    epg->postGWLiveXml(url("/epg"), "<GetProgramSchedule/>", -1LL);
    auto seen = drained();
    ASSERT_EQ(names(seen), std::vector<std::string>{ZVGWLiveUtil::kEpgNotification});
    EXPECT_EQ(get<long long>(seen[0], "day"), -1);
    EXPECT_EQ(get<std::string>(seen[0], "hostTime"), "2026-12-27T04:00:00Z");
    auto list = get<std::vector<ZVEpgPtr>>(seen[0], "arrEpg");
    // Four events are served and three remain. e2 has neither title nor times and is dropped; e3
    // has a title and stays, with an empty start time.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->programID, "e1");
    EXPECT_EQ(list[0]->startTime, "20261227080000");  // Shanghai
    EXPECT_EQ(list[0]->status, "3");
    EXPECT_EQ(list[0]->assetId, "");
    EXPECT_EQ(list[1]->programID, "e3");
    EXPECT_EQ(list[1]->startTime, "");
    EXPECT_EQ(list[2]->programID, "e4");

    serveXml("/epg", R"(<GetProgramScheduleResult/>)");
    std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(url("/epg"), "<q/>", std::string("ch9"));
    seen = drained();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(get<std::string>(seen[0], "channelId"), "ch9");
    // A schedule without events is still announced, but with no list in the payload, so a listener
    // has to test for the key.
    EXPECT_EQ(seen[0].userInfo.count("arrEpg"), 0u);

    // The text ends inside the event's tag, so the enclosing result is never completed and nothing
    // is announced, not even in part.
    serveXml("/epg", R"(<GetProgramScheduleResult><ProgramEvent title="cut")");
    std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(url("/epg"), "<q/>", 0LL);
    EXPECT_TRUE(drained().empty());
}

TEST_F(GatewayTest, PresentAndFollowing) {
    serveXml("/pf", R"(<GetPresentFollowingResult hostTime="2026-12-27T04:30:00Z">
        <ProgramEvent title="Over" beginDate="2026-12-27T03:00:00Z" endDate="2026-12-27T04:00:00Z"/>
        <ProgramEvent title="Now" beginDate="2026-12-27T04:00:00Z" endDate="2026-12-27T05:00:00Z"/>
        <ProgramEvent title="Next" beginDate="2026-12-27T05:00:00Z" endDate="2026-12-27T06:00:00Z"/>
        <ProgramEvent title="No times"/>
      </GetPresentFollowingResult>)");
    std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(url("/pf"), "<q/>", 0LL);
    auto seen = drained();
    ASSERT_EQ(names(seen), std::vector<std::string>{ZVGWLiveUtil::kLiveEpgNotification});
    // The reply's host time is 04:30Z. "Over" ended at 04:00Z, "Now" runs from 04:00Z to 05:00Z
    // and "Next" follows it. In Shanghai time that gives a start of 12:00 for the current
    // programme and an end of 14:00 for the next.
    auto current = get<ZVCurrentEpgPtr>(seen[0], "curEpg");
    EXPECT_EQ(current->currentProgramName, "Now");
    EXPECT_EQ(current->currentStartTime, "20261227120000");
    EXPECT_EQ(current->nextProgramName, "Next");
    EXPECT_EQ(current->nextEndTime, "20261227140000");

    // The one event ended five hours before the host time, so no programme is current and no
    // notification may follow.
    serveXml("/pf", R"(<GetPresentFollowingResult hostTime="2026-12-27T09:00:00Z">
        <ProgramEvent title="Over" beginDate="2026-12-27T03:00:00Z" endDate="2026-12-27T04:00:00Z"/>
      </GetPresentFollowingResult>)");
    std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(url("/pf"), "<q/>", 0LL);
    EXPECT_TRUE(drained().empty());
}

// Which EPG replies announce something: an error status is only logged and
// its body still counts; no reply, or nothing current, announces nothing.
TEST_F(GatewayTest, EpgRepliesThatAnnounceAndThoseThatDoNot) {
    const std::string schedule =
        R"(<GetProgramScheduleResult><ProgramEvent eventID="e1" title="News" beginDate="2026-12-27T00:00:00Z" )"
        R"(endDate="2026-12-27T01:00:00Z"/></GetProgramScheduleResult>)";
    struct Case {
        const char* name;
        std::string body;
        int status;
        std::vector<std::string> announced;
    };
    // In the last case a current event exists but its title is empty; that counts as nothing
    // current, even though the following event is complete.
    const std::vector<Case> cases = {
        {"an error status with a schedule", schedule, 500, {ZVGWLiveUtil::kEpgNotification}},
        {"an error status with no XML", "Service Unavailable", 503, {}},
        {"a current event without a title",
         R"(<GetPresentFollowingResult hostTime="2026-12-27T04:30:00Z">)"
         R"(<ProgramEvent title="" beginDate="2026-12-27T04:00:00Z" endDate="2026-12-27T05:00:00Z"/>)"
         R"(<ProgramEvent title="Next" beginDate="2026-12-27T05:00:00Z" endDate="2026-12-27T06:00:00Z"/>)"
         R"(</GetPresentFollowingResult>)",
         200,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveXml("/epg", c.body, c.status);
        std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(url("/epg"), "<q/>", 0LL);
        EXPECT_EQ(names(drained()), c.announced);
    }

    // Nobody listening at the address.
    std::string gone = url("/epg");
    server().stop();
    std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(gone, "<q/>", 0LL);
    EXPECT_TRUE(drained().empty());
}

// ---------------------------------------------------------------- reply size

// An origin that streams a well-formed reply of any length, counting what
// the client took before it hung up.
class StreamingOrigin {
public:
    // Answers both GET and POST, as the navigation client is tested with GET and the others with
    // POST. The handlers copy the arguments, which are gone by the time a request arrives.
    StreamingOrigin(std::string head, std::string item, size_t total) {
        server_.Post(".*",
                     [=, this](const httplib::Request&, httplib::Response& res) { stream(res, head, item, total); });
        server_.Get(".*",
                    [=, this](const httplib::Request&, httplib::Response& res) { stream(res, head, item, total); });
        // Binding on the calling thread settles the port before url() can be asked for it. The
        // constructor returns only once the server runs, so the first request and the destructor's
        // stop() both meet a listening server.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~StreamingOrigin() {
        // Stopping makes the listening call return; only then can the join finish. A thread
        // destroyed while still joinable would end the process.
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    size_t sent() const { return sent_; }

private:
    void stream(httplib::Response& res, const std::string& head, const std::string& item, size_t total) {
        // A chunked reply states no length in advance, so the client can't refuse it from a header
        // and has to count what arrives. The provider is called repeatedly after this method has
        // returned, therefore head and item are captured as copies, not as references.
        res.set_chunked_content_provider("text/xml", [=, this](size_t offset, httplib::DataSink& sink) {
            if (offset >= total) {
                sink.done();
                return true;
            }
            // offset is what has been sent so far, so the head goes out just once, in the first
            // chunk. Chunks are filled with whole items until they hold at least 64 KiB, which
            // keeps an item from being split between two writes.
            std::string out = offset == 0 ? head : std::string();
            while (out.size() < 64 * 1024) out += item;
            // A failed write means the client has hung up, and returning false ends the transfer.
            // Only accepted chunks are added to the count.
            if (!sink.write(out.data(), out.size())) return false;
            sent_ += out.size();
            return true;
        });
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Written by the server's thread while the test reads it through sent().
    std::atomic<size_t> sent_{0};
};

// A reply longer than the gateway's limit is cut off while it arrives and
// none of it is parsed, for every gateway client.
TEST_F(GatewayTest, RepliesStopAtTheLimitWhileArriving) {
    // The limit is 256 KiB and the full reply 512 MiB. The checks allow 64 MiB, ample for data
    // held in buffers along the way but an eighth of the whole, so staying below it shows that the
    // transfer was broken off.
    constexpr size_t kLimit = 256 * 1024, kTotal = 512ull * 1024 * 1024;
    core::settings::set("gateway.maxXmlBytes", static_cast<long long>(kLimit));
    struct Case {
        const char* what;
        std::string head, item;
        std::function<void(const std::string& url)> request;
    } cases[] = {
        {"navigation", "<Channels>", R"(<Channel channelID="c" serviceId="1"/>)",
         [](const std::string& u) { std::make_shared<ZVGWVodUtil_A7>()->gwSendHttpGetRequest(u); }},
        {"schedule", R"(<GetProgramScheduleResult hostTime="2026-12-27T04:00:00Z">)",
         R"(<ProgramEvent eventID="e" title="t" beginDate="2026-12-27T00:00:00Z" endDate="2026-12-27T01:00:00Z"/>)",
         [](const std::string& u) { std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(u, "<q/>", -1LL); }},
        {"configuration", "<r>", R"(<ChildFolder assetId="a" nodeType="0"/>)",
         [](const std::string& u) { std::make_shared<ZVGWVodUtil_M1>()->postGetConfig(u, "<q/>", {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new origin for each case, so the count starts at zero and the server is shut down
        // before the next one begins.
        StreamingOrigin origin(c.head, c.item, kTotal);
        c.request(origin.url("/reply"));
        EXPECT_TRUE(drained().empty());
        // What the sockets between the two ends hold, not the whole reply.
        EXPECT_LT(origin.sent(), 64u * 1024 * 1024);
    }

    // The user information reply is JSON and bounded the same way.
    StreamingOrigin origin(R"({"data": {"UserInfo": {"account": "acc", "filler": [)", "1,", kTotal);
    ZVPreferenceUtil::setGlobalKey("gw_vod_m3_server_url", origin.url("/m3"));
    // The account stands before the endless filler, so a client that used the part it had received
    // would return a user. It has to return none.
    EXPECT_FALSE(std::make_shared<ZVGWVodUtil_M1>()->syncPostVodInfoFromM3());
    EXPECT_LT(origin.sent(), 64u * 1024 * 1024);
    // Puts the settings back, so the small limit doesn't reach the tests that run afterwards.
    core::settings::reset();
}

}  // namespace
