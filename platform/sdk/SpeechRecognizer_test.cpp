/*
 * Drives the scripted speech SDK on the test's virtual clock and compares what reaches a delegate
 * or a completion with exact text. The fixture resets the SDK's static state before and after a
 * test, because the script is shared by the whole process. A test queues its script first, then
 * starts the view or uploads, and then advances the clock. Callbacks are turned into strings, so a
 * single vector comparison checks both content and order.
 */
#include "platform/sdk/SpeechRecognizer.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/TestSupport.h"

namespace {

using sdk::SpeechSdk;

class Recorder : public sdk::SpeechRecognizerDelegate {
public:
    std::vector<std::string> calls;
    void onResults(const std::vector<sdk::SpeechResult>& results, bool isLast) override {
        std::string s = "results:";
        // Batches are flattened, so one result with two readings becomes "results:News1/90;News
        // 1/10;", and "last" is appended just for the flagged batch.
        for (const auto& r : results)
            for (const auto& [text, confidence] : r) s += text + "/" + std::to_string(confidence) + ";";
        calls.push_back(s + (isLast ? "last" : ""));
    }
    void onEnd(int code) override { calls.push_back("end:" + std::to_string(code)); }
    void onVolumeChanged(int) override { calls.push_back("volume"); }
    void onBeginOfSpeech() override { calls.push_back("begin"); }
    void onEndOfSpeech() override { calls.push_back("endOfSpeech"); }
};

class SpeechRecognizerTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SpeechSdk::resetForTests();
        recorder = std::make_shared<Recorder>();
        view = ui::create<sdk::SpeechRecognizerView>(ui::Point{160, 284});
        // The view holds its delegate weakly; the fixture's recorder member keeps it alive for the
        // test.
        view->delegate = recorder;
    }
    void TearDown() override {
        view->cancel();
        SpeechSdk::resetForTests();
        UiTest::TearDown();
    }
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<sdk::SpeechRecognizerView> view;
};

TEST_F(SpeechRecognizerTest, AScriptedDictationCallsBackInOrderOnTheVirtualClock) {
    SpeechSdk::createUtility("appid=12345678");
    EXPECT_EQ(SpeechSdk::initCalls(), std::vector<std::string>{"appid=12345678"});
    view->setParameter("", "params");
    view->setParameter("iat", "domain");
    EXPECT_EQ(view->parameters(),
              (std::vector<std::pair<std::string, std::string>>{{"params", ""}, {"domain", "iat"}}));
    SpeechSdk::Dictation d;
    d.batches = {{sdk::SpeechResult{{"News1", 90}, {"News 1", 10}}}, {sdk::SpeechResult{{"CCTV", 50}}}};
    d.seconds = 2.0;
    SpeechSdk::queueDictation(d);
    ASSERT_TRUE(view->start());
    EXPECT_TRUE(view->isListening());
    EXPECT_EQ(view->superview(), window);
    EXPECT_EQ(view->center(), ui::Point(160, 284));
    // A second start is refused while the first runs, which the count of 1 at the end confirms.
    EXPECT_FALSE(view->start());
    // 1.9 s is short of the scripted 2.0; the next step reaches 2.1 and brings the end.
    driver.advance(1.9);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "volume"}));
    driver.advance(0.2);
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"begin", "volume", "endOfSpeech", "results:News1/90;News 1/10;",
                                        "results:CCTV/50;last", "end:0"}));
    EXPECT_FALSE(view->isListening());
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(SpeechSdk::dictationsStarted(), 1u);
}

TEST_F(SpeechRecognizerTest, AnUnscriptedDictationEndsAfterThreeSecondsWithNothingAndCancelIsSilent) {
    view->start();
    driver.advance(2.9);
    EXPECT_TRUE(view->isListening());
    driver.advance(0.2);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "volume", "endOfSpeech", "end:0"}));
    recorder->calls.clear();
    SpeechSdk::Dictation failing;
    failing.endCode = 20001;
    SpeechSdk::queueDictation(failing);
    view->start();
    // Advancing by zero delivers the begin and volume callbacks, so the cancel falls in
    // mid-dictation; the 2 s after it pass the scripted 1.0 s and must add nothing.
    driver.advance(0);
    view->cancel();
    driver.advance(2);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "volume"}));
    // The scripted error code comes with the end of a dictation.
    recorder->calls.clear();
    SpeechSdk::queueDictation(failing);
    view->start();
    driver.advance(1.1);
    EXPECT_EQ(recorder->calls.back(), "end:20001");
}

TEST_F(SpeechRecognizerTest, UploadsAnswerByScriptHeldOrFailing) {
    sdk::SpeechDataUploader uploader;
    uploader.setParameter("iat", "subject");
    std::vector<std::string> answers;
    auto record = [&](const std::string& id, int code) { answers.push_back(id + ":" + std::to_string(code)); };
    SpeechSdk::queueUploadAnswer({"", 10101, false});
    // The three uploads take the answers in queue order: the first fails with 10101, the second is
    // held, the third finds the queue empty and gets the default id.
    SpeechSdk::queueUploadAnswer({"", 0, true});
    uploader.upload("userwords", "{}", record);
    uploader.upload("userwords", "{\"a\":1}", record);
    uploader.upload("userwords", "{}", record);
    // Completions wait for the main loop even when their answer is already known.
    EXPECT_TRUE(answers.empty());
    driver.advance(0);
    EXPECT_EQ(answers, (std::vector<std::string>{":10101", std::string(SpeechSdk::kDefaultUploadId) + ":0"}));
    EXPECT_TRUE(SpeechSdk::answerHeldUpload("g-7", 0));
    EXPECT_FALSE(SpeechSdk::answerHeldUpload("g-8", 0));
    EXPECT_EQ(answers.back(), "g-7:0");
    const auto uploads = SpeechSdk::uploads();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[1].data, "{\"a\":1}");
    EXPECT_EQ(uploads[0].parameters, (std::vector<std::pair<std::string, std::string>>{{"subject", "iat"}}));
}

}  // namespace
