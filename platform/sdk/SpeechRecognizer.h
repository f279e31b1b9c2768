#pragma once
// The speech-recognition SDK's stand-in: the one-time initialisation, the
// recogniser panel (a view in the key window with a caption and a volume
// bar) and the data uploader. It captures no audio and writes no file:
// dictations and upload answers come from a script the tests (or the demo)
// queue, and run on the main loop's clock.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace sdk {

// One recognition result: (text, confidence) pairs in order.
using SpeechResult = std::vector<std::pair<std::string, int>>;

class SpeechRecognizerDelegate {
public:
    virtual ~SpeechRecognizerDelegate() = default;
    virtual void onResults(const std::vector<SpeechResult>& results, bool isLast) { (void)results, (void)isLast; }
    // The end of every dictation; 0 when it ended normally.
    virtual void onEnd(int errorCode) { (void)errorCode; }
    virtual void onVolumeChanged(int volume) { (void)volume; }
    virtual void onBeginOfSpeech() {}
    virtual void onEndOfSpeech() {}
};

// The recogniser without a panel: it runs the next scripted dictation on
// the main loop's clock and reports it to its delegate.
class SpeechRecognizer {
public:
    // A dictation that nothing scripted ends after this long, with no result.
    static constexpr double kUnscriptedSeconds = 3.0;

    SpeechRecognizer();
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    void setParameter(const std::string& value, const std::string& key);
    // Every parameter given, in order (key, value).
    const std::vector<std::pair<std::string, std::string>>& parameters() const { return parameters_; }
    std::weak_ptr<SpeechRecognizerDelegate> delegate;

    // False while a dictation runs.
    bool startListening();
    // Ends the recording now: what was said is still recognised and reported.
    void stopListening();
    // Ends a running dictation at once, without callbacks.
    void cancel();
    bool isListening() const;
    // The panel's hooks: the volume as it changes, and the end of a dictation.
    std::function<void(int volume)> onVolume;
    std::function<void()> onFinished;

private:
    struct Run;
    std::vector<std::pair<std::string, std::string>> parameters_;
    std::shared_ptr<Run> run_;
};

class SpeechRecognizerView : public ui::View {
public:
    static constexpr double kUnscriptedSeconds = SpeechRecognizer::kUnscriptedSeconds;

    explicit SpeechRecognizerView(ui::Point centre);
    void init() override;
    std::string className() const override { return "SpeechRecognizerView"; }

    void setParameter(const std::string& value, const std::string& key);
    // Every parameter given, in order (key, value).
    const std::vector<std::pair<std::string, std::string>>& parameters() const { return recognizer_.parameters(); }
    std::weak_ptr<SpeechRecognizerDelegate> delegate;

    // Shows the panel in the key window and runs the next scripted dictation.
    bool start();
    // Ends a running dictation at once, without callbacks.
    void cancel();
    bool isListening() const { return recognizer_.isListening(); }
    std::shared_ptr<ui::Label> caption() const { return caption_; }
    double volume() const { return volume_; }

private:
    SpeechRecognizer recognizer_;
    std::shared_ptr<ui::Label> caption_;
    std::shared_ptr<ui::View> volumeBar_;
    double volume_ = 0;
};

class SpeechDataUploader {
public:
    using Completion = std::function<void(const std::string& id, int errorCode)>;
    void setParameter(const std::string& value, const std::string& key);
    const std::vector<std::pair<std::string, std::string>>& parameters() const { return parameters_; }
    // Hands the data over; the completion comes on the main loop (or never,
    // for an answer the script holds).
    void upload(const std::string& name, const std::string& data, Completion completion);

private:
    std::vector<std::pair<std::string, std::string>> parameters_;
};

class SpeechSdk {
public:
    // The SDK's one-time initialisation with its parameter text.
    static void createUtility(const std::string& parameters);
    static std::vector<std::string> initCalls();

    // ---- the script ----
    struct Dictation {
        // Result batches, delivered in order as the dictation ends; the last is flagged last.
        std::vector<std::vector<SpeechResult>> batches;
        double seconds = 1.0;
        int endCode = 0;
    };
    struct UploadAnswer {
        std::string id;
        int errorCode = 0;
        bool held = false;
    };
    static void queueDictation(Dictation d);
    static void queueUploadAnswer(UploadAnswer a);
    // An upload with nothing queued succeeds with this id.
    static constexpr const char* kDefaultUploadId = "userwords-1";
    struct Upload {
        std::string name, data;
        std::vector<std::pair<std::string, std::string>> parameters;
    };
    static std::vector<Upload> uploads();
    // Answers the oldest held upload; false when none is held.
    static bool answerHeldUpload(const std::string& id, int errorCode);
    static size_t dictationsStarted();
    static void resetForTests();
};

}  // namespace sdk
