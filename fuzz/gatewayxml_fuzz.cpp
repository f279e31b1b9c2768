// The cable gateway answers in XML, read by an event reader and handed to
// the delegate of each client: the navigation client (folder trees,
// programmes, channels, purchases), the play-session client and the
// programme-schedule client. Each input is one reply, served on loopback to
// one request; nothing may crash, leak or corrupt memory, the reader's
// events must nest as the document does, and a folder tree never holds a
// column below itself.
//
// Input: byte 0 picks the request; the rest is the reply body.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fuzz/FuzzPeer.h"
#include "platform/core/Dates.h"
#include "shell/ZVPreferenceUtil.h"
#include "vod/ZVGWLiveUtil.h"
#include "vod/ZVGWVodUtil_A7.h"
#include "vod/ZVGWVodUtil_M1.h"
#include "vod/ZVXmlEventReader.h"

namespace {

// Ends must close the element last opened; a document read without error
// closes every element it opened.
class NestingCheck : public ZVXmlEventReader::Delegate {
public:
    void didStartElement(const std::string& name, const ZVXmlEventReader::Attributes&) override {
        open_.push_back(name);
    }
    void didEndElement(const std::string& name) override {
        if (open_.empty() || open_.back() != name) fail("an end without its start");
        open_.pop_back();
    }
    void finish(bool readWhole) {
        if (readWhole && !open_.empty()) fail("a document read whole left an element open");
    }

private:
    static void fail(const char* what) {
        std::fprintf(stderr, "XML reader: %s\n", what);
        std::abort();
    }
    std::vector<std::string> open_;
};

// Depth-first with colours: a column met again while it is still open is
// its own descendant. Each column is walked once, however many parents share it.
void checkNoCycle(const GWVodColumnTree& tree) {
    std::unordered_map<const ZVVodColumn*, bool> done;  // false while open
    std::vector<std::pair<const ZVVodColumn*, bool>> work;
    for (const auto& [id, column] : tree)
        if (column) work.emplace_back(column.get(), false);
    while (!work.empty()) {
        auto [column, leaving] = work.back();
        work.pop_back();
        if (leaving) {
            done[column] = true;
            continue;
        }
        auto seen = done.find(column);
        if (seen != done.end()) {
            if (!seen->second) {
                std::fprintf(stderr, "a folder tree holds a column below itself\n");
                std::abort();
            }
            continue;
        }
        done[column] = false;
        work.emplace_back(column, true);
        for (const auto& [id, child] : column->dictSubItem)
            if (child) work.emplace_back(child.get(), false);
    }
}

void setUp() {
    static const bool once = [] {
        zvfuzz::environment();
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        ZVPreferenceUtil::setGlobalKey("gw_vod_m3_portal_address", "http://m3:99");
        ZVPreferenceUtil::setGlobalKey("gw_vod_a7_server_url", "http://a7");
        return true;
    }();
    (void)once;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    setUp();
    const std::string_view reply = zvfuzz::rest(data, size);

    NestingCheck nesting;
    nesting.finish(ZVXmlEventReader::parse(reply, nesting));

    zvfuzz::portal().serveHttp("/gw", zvtest::Answer::http(200, std::string(reply), "text/xml; charset=utf-8"));
    const std::string url = zvfuzz::url("/gw");
    const std::string body = "<GetFolderContents/>";
    auto a7 = std::make_shared<ZVGWVodUtil_A7>();
    switch (data[0] % 9) {
    case 0: a7->getGetFolderContentsXml(url); break;
    case 1: a7->postGetFolderContentsXml(url, body); break;
    case 2: a7->getSeriesXml(url); break;
    case 3: a7->getGetAssociateFolderContentsXml(url); break;
    case 4: a7->gwGetTimeshiftEpg(url); break;
    case 5: a7->gwSendHttpGetRequest(url); break;
    case 6: std::make_shared<ZVGWVodUtil_M1>()->postGetConfig(url, body); break;
    case 7: std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(url, body, 0LL); break;
    default: std::make_shared<ZVGWLiveUtil>()->postGWLiveXml(url, body, std::string("ch1")); break;
    }
    // The notifications of the reply are delivered on the main queue.
    core::RunLoop::main().runUntilIdle();
    if (const auto* tree = core::infoGet<GWVodColumnTree>(a7->userInfo(), "dictGWVod")) checkNoCycle(*tree);
    return 0;
}
