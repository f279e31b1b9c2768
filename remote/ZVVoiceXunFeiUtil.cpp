/*
 * Runs voice dictations through the speech SDK and turns what was said into a channel, a service
 * or a notification. On first use it fetches the portal's keyword list, stores it in a file and
 * uploads its words to the SDK; a dictation starts only once that upload has returned an id.
 * Results collect in arrVoiceResultOnce_ until onEnd(), where the tag of the dictation decides
 * between matching them here and posting them to observers. The keyword file serves twice, as the
 * source of the uploaded words and as the alias table for matching.
 */
#include "remote/ZVVoiceXunFeiUtil.h"

#include <charconv>
#include <mutex>

#include "foundation/ZVProgressHud.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/ui/Theme.h"
#include "shell/ZVPlist.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

using core::Json;

namespace {

// Guards the slot only, not the object in it.
std::mutex gMutex;
std::shared_ptr<ZVVoiceXunFeiUtil>& slot() {
    static std::shared_ptr<ZVVoiceXunFeiUtil> s;
    return s;
}

// The integer value of a version text; anything that is no number counts as 0.
long versionValue(const std::string& text) {
    long v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && (*b == ' ' || *b == '\t')) ++b;
    // from_chars stops at the first character that is no digit, so "12b" counts as 12. A number
    // too large for long reports an error and counts as 0.
    auto [p, ec] = std::from_chars(b, e, v);
    (void)p;
    return ec == std::errc() ? v : 0;
}

// Empty pieces are kept: "a,,b" gives three pieces and an empty text gives one empty piece.
// Matching is not disturbed by them, since it skips empty spoken text beforehand.
std::vector<std::string> splitAtComma(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A value that is not a string counts as empty text instead of throwing.
std::string textOf(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// The first key of a result, its text; "" for a result without one.
std::string firstKey(const Json& result) {
    if (!result.is_object() || result.empty()) return "";
    return result.begin().key();
}

}  // namespace

std::shared_ptr<ZVVoiceXunFeiUtil> ZVVoiceXunFeiUtil::sharedSingleton() {
    std::shared_ptr<ZVVoiceXunFeiUtil> out;
    bool made = false;
    {
        std::lock_guard lock(gMutex);
        if (!slot()) {
            slot() = std::make_shared<ZVVoiceXunFeiUtil>();
            made = true;
        }
        out = slot();
    }
    // Run after the lock is released, because std::mutex is not recursive and code reached from
    // setUp() may ask for the singleton again. It is no constructor work either: setUp() uses
    // shared_from_this(), which needs the shared_ptr to exist.
    if (made) out->setUp();
    return out;
}

bool ZVVoiceXunFeiUtil::exists() {
    std::lock_guard lock(gMutex);
    return slot() != nullptr;
}

void ZVVoiceXunFeiUtil::resetForTests() {
    std::shared_ptr<ZVVoiceXunFeiUtil> old;
    {
        std::lock_guard lock(gMutex);
        // Taken out under the lock but cancelled and released outside it. A caller still holding a
        // pointer keeps the old object alive, while the next sharedSingleton() makes a new one.
        old = std::move(slot());
    }
    if (old) old->cancelDictations();
}

void ZVVoiceXunFeiUtil::setUp() {
    core::log::info("---------- voice utility ----------");
    // The utility is created before the uploader and before the keyword request, which ends in an
    // upload.
    sdk::SpeechSdk::createUtility("appid=" + core::settings::text(kAppIdSetting, kDefaultAppId));
    uploader_ = std::make_unique<sdk::SpeechDataUploader>();
    getLiveVoiceKeyWordsAndSaveInPlist();
}

std::string ZVVoiceXunFeiUtil::keywordFilePath() { return core::files::documents() + "/" + kFileName; }

std::string ZVVoiceXunFeiUtil::normalise(const std::string& text) {
    std::string out;
    const std::string stop = "。";
    for (size_t i = 0; i < text.size();) {
        // The full stop is several bytes in UTF-8 and is compared as a whole, so no other
        // character loses a byte. With the spaces gone as well, "CCTV 1。" becomes "CCTV1".
        if (text.compare(i, stop.size(), stop) == 0) {
            i += stop.size();
            continue;
        }
        out.push_back(text[i++]);
    }
    std::erase(out, ' ');
    return out;
}

// ---- the keyword list -----------------------------------------------------------------------

void ZVVoiceXunFeiUtil::getLiveVoiceKeyWordsAndSaveInPlist() {
    // The portal is asked on the global queue; storing and uploading happen on the main one. Both
    // hops hold a weak pointer, so a dropped utility is not kept alive and the late answer is
    // ignored.
    std::weak_ptr<ZVVoiceXunFeiUtil> weak = shared_from_this();
    core::dispatch::global().async([weak] {
        // The same stored version goes into the request and into the comparison in
        // storeKeywords(). With nothing stored it is "0".
        const std::string stored = ZVPreferenceUtil::getGlobalKey(kVersionKey).value_or("0");
        auto keyword = ZVSystemUtil::sharedSingleton().getLiveVoiceKeyWords(stored);
        core::dispatch::main().async([weak, keyword, stored] {
            auto s = weak.lock();
            if (!s) return;
            storeKeywords(keyword, stored);
            // Follows the storing, so the upload reads the new file. It also runs when nothing was
            // stored, and then uses whatever the file already holds.
            s->uploadKeywordToXunFeiServer();
        });
    });
}

void ZVVoiceXunFeiUtil::storeKeywords(const ZVVoiceKeywordPtr& keyword, const std::string& stored) {
    core::log::info("---------- live voice keywords ----------");
    if (!keyword || !keyword->keywords.is_object() || keyword->keywords.empty()) return;
    const long fresh = versionValue(keyword->version);
    const long old = versionValue(stored);
    // Only a strictly higher version replaces the file: 5 over 4 does, 5 over 5 does not. A
    // version text that is no number counts as 0 and so does not replace a stored 0.
    if (fresh <= old) {
        core::log::infof("versionFromPortal(%ld) less than version(%ld) location", fresh, old);
        return;
    }
    ZVPreferenceUtil::setGlobalKey(kVersionKey, keyword->version);
    // The file holds exactly the portal's list.
    Json dict = Json::object();
    for (auto it = keyword->keywords.begin(); it != keyword->keywords.end(); ++it) dict[it.key()] = textOf(it.value());
    core::log::infof("dicLiveKeyWords write in plist: %zu entries", dict.size());
    if (!ZVPlist::writeFile(keywordFilePath(), dict)) core::log::error("voice keyword file not written");
}

std::string ZVVoiceXunFeiUtil::userWordDocument() {
    // The list starts with one fixed word, then takes the aliases from the file: a value "a,b"
    // adds the words a and b, while its key is not added. Without a readable file the fixed word
    // is all there is.
    Json words = Json::array();
    words.push_back(ui::localized("拉屏"));
    if (auto dict = ZVPlist::readFile(keywordFilePath()); dict && dict->is_object())
        for (auto it = dict->begin(); it != dict->end(); ++it)
            for (const auto& piece : splitAtComma(textOf(it.value()))) words.push_back(piece);
    Json group = Json::object();
    group["name"] = core::settings::text(kUserWordGroupSetting, kDefaultUserWordGroup);
    group["words"] = std::move(words);
    Json doc = Json::object();
    doc["userword"] = Json::array({group});
    // A stray byte in the file must not stop the upload.
    return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void ZVVoiceXunFeiUtil::requestUpload() {
    // The upload flags and the id have no lock, so the request moves to the main queue, where the
    // upload's answer changes them too.
    std::weak_ptr<ZVVoiceXunFeiUtil> weak = shared_from_this();
    core::dispatch::main().async([weak] {
        if (auto s = weak.lock()) s->uploadKeywordToXunFeiServer();
    });
}

void ZVVoiceXunFeiUtil::uploadKeywordToXunFeiServer() {
    core::log::info("---------- upload user words ----------");
    // An id means the words are with the SDK already; nothing is uploaded a second time.
    if (grammerId_ && !grammerId_->empty()) return;
    const std::string doc = userWordDocument();
    core::log::infof("allLiveVoiceKeyWords:%s", doc.c_str());
    if (isUploadingKeywords_ || isUploadedKeywords_) {
        core::log::info("正在上传或者已上传");
        return;
    }
    // Ends any running dictation before the uploader starts.
    cancelDictations();
    // The value comes first and the key second, here as in the recogniser's setParameter() calls.
    uploader_->setParameter("iat", "subject");
    uploader_->setParameter("userword", "dtt");
    // Set before upload() is called, so an answer arriving during the call would not be
    // overwritten, and a second request meanwhile stops at the check above.
    isUploadingKeywords_ = true;
    std::weak_ptr<ZVVoiceXunFeiUtil> weak = shared_from_this();
    uploader_->upload("userwords", doc, [weak](const std::string& id, int code) {
        // The SDK answers on the main queue; so does the stand-in.
        auto s = weak.lock();
        if (!s) return;
        s->isUploadingKeywords_ = false;
        if (code != 0) {
            // The next request uploads again.
            core::log::infof("上传失败，错误码:%d", code);
            return;
        }
        // From here on, with an id that is not empty, openDictation() starts a recogniser instead
        // of asking for an upload.
        s->grammerId_ = id;
        s->isUploadedKeywords_ = true;
        core::log::infof("grammerId:%s", id.c_str());
    });
}

// ---- dictations ---------------------------------------------------------------------------------

void ZVVoiceXunFeiUtil::showXunFeiVoicePannel() { openDictation(kTagRemote, true); }
// The tag given here is what onEnd() later goes by. This one and the next have their words posted
// to observers, while kTagRemote has them matched against channels and services.
void ZVVoiceXunFeiUtil::showXunFeiVoicePannelForGetWords() { openDictation(kTagSearch, true); }
void ZVVoiceXunFeiUtil::showXunFeiVoicePannelForRemoteGetWords() { openDictation(kTagRemoteWords, false); }

void ZVVoiceXunFeiUtil::openDictation(int tag, bool notReadyMessage) {
    // Cleared at the start, so words left from an earlier dictation cannot be delivered with this
    // one.
    arrVoiceResultOnce_ = Json::array();
    if (grammerId_ && !grammerId_->empty()) {
        if (!usesRecognizerView_) {
            startHeadlessRecognizer(tag);
            return;
        }
        startRecognizerView();
        // Set after the start because the first start is what creates the view; before it there
        // may be nothing to put the tag on.
        iflyRecognizerView_->setTag(tag);
        return;
    }
    // Without an id no dictation begins. This request only gets the upload going, and the user has
    // to ask again once it is done; the remote-words variant does so without a message.
    uploadKeywordToXunFeiServer();
    if (notReadyMessage) ZVProgressHud::sharedSingleton()->showErrorWithStatus(ui::localized(kNotReady));
}

namespace {

// The panel and the recogniser without one take the same parameters: once
// when made, and the audio source, result type and file before every start.
template <class Recognizer>
void setUpRecognizer(Recognizer& r, std::weak_ptr<sdk::SpeechRecognizerDelegate> delegate) {
    r.setParameter("", "params");
    r.setParameter("iat", "domain");
    // Handed over as a weak pointer because the utility owns the recogniser. A strong one would
    // tie the two in a cycle that keeps both alive.
    r.delegate = std::move(delegate);
    r.setParameter("30000", "speech_timeout");
    r.setParameter("3000", "vad_eos");
    r.setParameter("3000", "vad_bos");
    r.setParameter("20000", "net_timeout");
    r.setParameter("16000", "sample_rate");
    r.setParameter("0", "asr_ptt");
}

template <class Recognizer>
void prepareDictation(Recognizer& r, const char* resultType) {
    r.setParameter("1", "audio_source");
    // The panel asks for "plain" and the recogniser without one for "json". Both report through
    // onResults() in the same form.
    r.setParameter(resultType, "result_type");
    r.setParameter("asr.pcm", "asr_audio_path");
}

}  // namespace

void ZVVoiceXunFeiUtil::startRecognizerView() {
    if (!iflyRecognizerView_) {
        const auto d = core::device();
        // Placed at the middle of the screen: 320 by 480 gives the point (160, 240).
        iflyRecognizerView_ = ui::create<sdk::SpeechRecognizerView>(ui::Point{d.screenWidth / 2, d.screenHeight / 2});
        setUpRecognizer(*iflyRecognizerView_,
                        std::static_pointer_cast<sdk::SpeechRecognizerDelegate>(shared_from_this()));
    }
    prepareDictation(*iflyRecognizerView_, "plain");
    iflyRecognizerView_->start();
}

void ZVVoiceXunFeiUtil::startHeadlessRecognizer(int tag) {
    if (!iflySpeechRecognizer_) {
        iflySpeechRecognizer_ = std::make_unique<sdk::SpeechRecognizer>();
        setUpRecognizer(*iflySpeechRecognizer_,
                        std::static_pointer_cast<sdk::SpeechRecognizerDelegate>(shared_from_this()));
    }
    prepareDictation(*iflySpeechRecognizer_, "json");
    // Stored before listening starts, so a callback already finds the tag of this dictation.
    headlessTag_ = tag;
    iflySpeechRecognizer_->startListening();
}

void ZVVoiceXunFeiUtil::cancelDictations() {
    // Either recogniser may not exist yet, as each is made on its first use.
    if (iflyRecognizerView_) iflyRecognizerView_->cancel();
    // Cancelled rather than stopped: a dictation that is being replaced must
    // not end in a command.
    if (iflySpeechRecognizer_) iflySpeechRecognizer_->cancel();
}

void ZVVoiceXunFeiUtil::upWordBtnHandler() {
    cancelDictations();
    uploader_->setParameter("iat", "subject");
    uploader_->setParameter("userword", "dtt");
}

// The panel carries its tag as a view does, the other recogniser's is kept in headlessTag_. A
// panel that was never made gives 0.
int ZVVoiceXunFeiUtil::runningTag() const {
    if (!usesRecognizerView_) return headlessTag_;
    return iflyRecognizerView_ ? iflyRecognizerView_->tag() : 0;
}

// Only collects: each result becomes one object with the text as key and the confidence as value,
// added to what earlier calls brought. Nothing is acted on before onEnd(), not even when isLast is
// set.
void ZVVoiceXunFeiUtil::onResults(const std::vector<sdk::SpeechResult>& results, bool isLast) {
    for (const auto& r : results) {
        Json dict = Json::object();
        for (const auto& [text, confidence] : r) {
            core::log::infof("voice result: %s", text.c_str());
            dict[text] = confidence;
        }
        arrVoiceResultOnce_.push_back(std::move(dict));
    }
    if (isLast) core::log::info("voice results: last");
}

void ZVVoiceXunFeiUtil::onEnd(int errorCode) {
    core::log::info("识别结束");
    // The code is logged and nothing more, so words collected before an error are still handled.
    core::log::infof("errorCode:%d", errorCode);
    const int tag = runningTag();
    if (tag == kTagRemote) {
        // A remote dictation without results ends silently. The two posting tags below differ:
        // their observers get the list even when it is empty.
        if (arrVoiceResultOnce_.empty()) return;
        // Copied and cleared before matching, because the delegate is called from there and may
        // open a new dictation that fills the same list.
        const Json results = arrVoiceResultOnce_;
        arrVoiceResultOnce_ = Json::array();
        playWithVoiceControl(results);
    } else if (tag == kTagSearch || tag == kTagRemoteWords) {
        core::NotificationCenter::defaultCenter().post(
            tag == kTagSearch ? kNotiVoiceResultGet : kNotiVoiceRemoteResultGet, {},
            {{kResultListKey, arrVoiceResultOnce_}});
        // Observers read the list during delivery.
        arrVoiceResultOnce_ = Json::array();
    }
}

void ZVVoiceXunFeiUtil::onVolumeChanged(int volume) { core::log::infof("音量：%d", volume); }
void ZVVoiceXunFeiUtil::onBeginOfSpeech() {
    core::log::info("onBeginOfSpeech");
    core::log::info("正在录音");
}
void ZVVoiceXunFeiUtil::onEndOfSpeech() {
    core::log::info("onEndOfSpeech");
    core::log::info("停止录音");
}

// ---- matching --------------------------------------------------------------------------------------

void ZVVoiceXunFeiUtil::playWithVoiceControl(const Json& results) {
    // For each spoken text the order is channel names, channel aliases, service names, service
    // aliases, and the first hit ends the call. A channel alias therefore wins over a service of
    // the same name, but a service hit on an earlier result wins over a channel named by a later
    // one.
    core::log::info("call playWithVoiceControlV2 success");
    const auto dict = ZVPlist::readFile(keywordFilePath());
    // Aliases are looked up in the keyword file under the channel's or service's own name. The
    // file is read once per call, so a new list counts from the next dictation. Without a file
    // only exact names match.
    auto aliasesOf = [&](const std::string& name) -> std::vector<std::string> {
        if (!dict || !dict->is_object()) return {};
        for (auto it = dict->begin(); it != dict->end(); ++it)
            if (it.key() == name) return splitAtComma(textOf(it.value()));
        return {};
    };
    // Locked once for the whole call, so the delegate cannot go away between a match and the call
    // that reports it.
    auto delegate = delegateVoiceXunFei.lock();
    bool anyText = false;
    for (const auto& result : results) {
        const std::string original = firstKey(result);
        core::log::infof("playWithVoiceControlV2 originalVoiceStr:%s", original.c_str());
        const std::string text = normalise(original);
        core::log::infof("playWithVoiceControlV2 strVoice:%s", text.c_str());
        // An empty result is skipped: a later one may still name a channel.
        if (text.empty()) continue;
        anyText = true;
        for (const auto& c : arrLiveInfoAndEpg_) {
            if (c && c->liveInfo && c->liveInfo->channelName == text) {
                if (delegate) delegate->remoteVoicePushScreen(c, text);
                return;
            }
        }
        // A separate pass over the channels, so an exact name further down the list beats an alias
        // further up.
        for (const auto& c : arrLiveInfoAndEpg_) {
            if (!c || !c->liveInfo || !c->liveInfo->channelName) continue;
            for (const auto& alias : aliasesOf(*c->liveInfo->channelName)) {
                if (alias == text) {
                    if (delegate) delegate->remoteVoicePushScreen(c, text);
                    return;
                }
            }
        }
        for (const auto& svc : arrServiceList_) {
            // With no delegate a service hit does not end the search, while a channel hit does; in
            // both cases nobody is called.
            if (svc && svc->name == text && delegate) {
                delegate->remoteVoicePushBusiness(svc);
                return;
            }
        }
        for (const auto& svc : arrServiceList_) {
            if (!svc) continue;
            for (const auto& alias : aliasesOf(svc->name)) {
                if (alias == text && delegate) {
                    delegate->remoteVoicePushBusiness(svc);
                    return;
                }
            }
        }
    }
    if (delegate) {
        // Text that matched nothing is reported with the complete results, as they came and not
        // normalised. If every result was empty, or there were none, the failure call is made
        // instead.
        if (anyText) delegate->voiceResultNotMatchCommed(results);
        else delegate->voiceGetResultFail("");
    }
    core::log::info("playWithVoiceControlV2 end");
}
