#pragma once
// The one front end of the speech-recognition SDK: dictations in its panel,
// the spoken channel keywords kept in step with the portal and on disk, the
// user-word upload a dictation needs, and the matching of what was said to a
// channel or a box service. Main thread only; a request from another thread
// hops to the main queue.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/JsonFwd.h"
#include "platform/sdk/SpeechRecognizer.h"
#include "shell/ZVBusinessInfo.h"
#include "shell/ZVVoiceKeyword.h"

class ZVVoiceXunFeiDelegate {
public:
    virtual ~ZVVoiceXunFeiDelegate() = default;
    virtual void remoteVoicePullScreen() {}
    virtual void remoteVoicePushScreen(const ZVLiveInfoWithCurrentEpgPtr& channel, const std::string& voiceResult) {
        (void)channel, (void)voiceResult;
    }
    virtual void voiceGetResultFail(const std::string& text) { (void)text; }
    virtual void voiceResultNotMatchCommed(const core::Json& results) { (void)results; }
    virtual void remoteVoicePushBusiness(const ZVBusinessInfoPtr& service) { (void)service; }
};

class ZVVoiceXunFeiUtil : public sdk::SpeechRecognizerDelegate, public std::enable_shared_from_this<ZVVoiceXunFeiUtil> {
public:
    static constexpr int kTagRemote = 1001;
    static constexpr int kTagSearch = 1002;
    static constexpr int kTagRemoteWords = 1003;
    static constexpr const char* kNotiVoiceResultGet = "noti_voice_result_get";
    static constexpr const char* kNotiVoiceRemoteResultGet = "noti_voice_remote_result_get";
    static constexpr const char* kResultListKey = "voice_result_list";
    static constexpr const char* kVersionKey = "liveVoiceKeyWords_Version";
    static constexpr const char* kFileName = "liveVoiceKeyWords.plist";
    // The speech service's application id and the user-word group label:
    // identifiers, not secrets.
    static constexpr const char* kAppIdSetting = "speech.appId";
    static constexpr const char* kDefaultAppId = "5a6b7c8d";
    static constexpr const char* kUserWordGroupSetting = "speech.userWordGroup";
    static constexpr const char* kDefaultUserWordGroup = "live_channels";
    static constexpr const char* kNotReady = "正在准备语音环境，请稍后再试";

    static std::shared_ptr<ZVVoiceXunFeiUtil> sharedSingleton();
    static bool exists();
    static void resetForTests();

    ZVVoiceXunFeiUtil() = default;

    std::weak_ptr<ZVVoiceXunFeiDelegate> delegateVoiceXunFei;
    void setDelegateVoiceXunFei(std::weak_ptr<ZVVoiceXunFeiDelegate> d) { delegateVoiceXunFei = std::move(d); }
    void setArrLiveInfoAndEpg(std::vector<ZVLiveInfoWithCurrentEpgPtr> list) { arrLiveInfoAndEpg_ = std::move(list); }
    void setArrServiceList(std::vector<ZVBusinessInfoPtr> list) { arrServiceList_ = std::move(list); }

    void showXunFeiVoicePannel();
    void showXunFeiVoicePannelForGetWords();
    void showXunFeiVoicePannelForRemoteGetWords();
    void getLiveVoiceKeyWordsAndSaveInPlist();
    void uploadKeywordToXunFeiServer();
    // From any thread: the upload request, run on the main queue.
    void requestUpload();
    void playWithVoiceControl(const core::Json& results);

    static std::string keywordFilePath();
    // A keyword reply newer than the stored version `stored` replaces the
    // keyword file and the stored version.
    static void storeKeywords(const ZVVoiceKeywordPtr& keyword, const std::string& stored);
    // The user-word document built from the keyword file.
    static std::string userWordDocument();
    // A spoken text without "。" and " ".
    static std::string normalise(const std::string& text);

    const std::optional<std::string>& grammerId() const { return grammerId_; }
    bool isUploadingKeywords() const { return isUploadingKeywords_; }
    bool isUploadedKeywords() const { return isUploadedKeywords_; }
    std::shared_ptr<sdk::SpeechRecognizerView> recognizerView() const { return iflyRecognizerView_; }
    // The recogniser without a panel; made on its first dictation.
    sdk::SpeechRecognizer* headlessRecognizer() const { return iflySpeechRecognizer_.get(); }
    // Dictations run in the panel unless told otherwise at creation.
    bool usesRecognizerView() const { return usesRecognizerView_; }
    void setUsesRecognizerView(bool panel) { usesRecognizerView_ = panel; }
    // Ends whatever dictation runs and readies the uploader for the user
    // words without uploading them.
    void upWordBtnHandler();
    const core::Json& arrVoiceResultOnce() const { return arrVoiceResultOnce_; }

    // The SDK's callbacks.
    void onResults(const std::vector<sdk::SpeechResult>& results, bool isLast) override;
    void onEnd(int errorCode) override;
    void onVolumeChanged(int volume) override;
    void onBeginOfSpeech() override;
    void onEndOfSpeech() override;

private:
    void setUp();
    void openDictation(int tag, bool notReadyMessage);
    void startRecognizerView();
    void startHeadlessRecognizer(int tag);
    // Both recognisers stopped, without their callbacks.
    void cancelDictations();
    int runningTag() const;

    std::vector<ZVLiveInfoWithCurrentEpgPtr> arrLiveInfoAndEpg_;
    std::vector<ZVBusinessInfoPtr> arrServiceList_;
    core::Json arrVoiceResultOnce_ = core::Json::array();
    std::optional<std::string> grammerId_;
    bool isUploadingKeywords_ = false;
    bool isUploadedKeywords_ = false;
    std::shared_ptr<sdk::SpeechRecognizerView> iflyRecognizerView_;
    std::unique_ptr<sdk::SpeechDataUploader> uploader_;
    std::unique_ptr<sdk::SpeechRecognizer> iflySpeechRecognizer_;
    int headlessTag_ = 0;
    bool usesRecognizerView_ = true;
};
