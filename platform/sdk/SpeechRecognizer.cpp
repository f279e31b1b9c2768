#include "platform/sdk/SpeechRecognizer.h"

#include <deque>
#include <mutex>

#include "platform/core/Dispatch.h"
#include "platform/ui/Window.h"

namespace sdk {

namespace {

struct Script {
    std::mutex mutex;
    std::vector<std::string> inits;
    std::deque<SpeechSdk::Dictation> dictations;
    std::deque<SpeechSdk::UploadAnswer> answers;
    std::vector<SpeechSdk::Upload> uploads;
    std::deque<SpeechDataUploader::Completion> held;
    size_t started = 0;
};

Script& script() {
    static Script s;
    return s;
}

}  // namespace

void SpeechSdk::createUtility(const std::string& parameters) {
    std::lock_guard lock(script().mutex);
    script().inits.push_back(parameters);
}

std::vector<std::string> SpeechSdk::initCalls() {
    std::lock_guard lock(script().mutex);
    return script().inits;
}

void SpeechSdk::queueDictation(Dictation d) {
    std::lock_guard lock(script().mutex);
    script().dictations.push_back(std::move(d));
}

void SpeechSdk::queueUploadAnswer(UploadAnswer a) {
    std::lock_guard lock(script().mutex);
    script().answers.push_back(std::move(a));
}

std::vector<SpeechSdk::Upload> SpeechSdk::uploads() {
    std::lock_guard lock(script().mutex);
    return script().uploads;
}

bool SpeechSdk::answerHeldUpload(const std::string& id, int errorCode) {
    SpeechDataUploader::Completion completion;
    {
        std::lock_guard lock(script().mutex);
        if (script().held.empty()) return false;
        completion = std::move(script().held.front());
        script().held.pop_front();
    }
    if (completion) completion(id, errorCode);
    return true;
}

size_t SpeechSdk::dictationsStarted() {
    std::lock_guard lock(script().mutex);
    return script().started;
}

void SpeechSdk::resetForTests() {
    std::lock_guard lock(script().mutex);
    auto& s = script();
    s.inits.clear();
    s.dictations.clear();
    s.answers.clear();
    s.uploads.clear();
    s.held.clear();
    s.started = 0;
}

// ---- the recogniser panel ----------------------------------------------------------------

SpeechRecognizerView::SpeechRecognizerView(ui::Point centre) : ui::View(ui::Rect(centre.x - 130, centre.y - 90, 260, 180)) {}

void SpeechRecognizerView::init() {
    ui::View::init();
    setBackgroundColor(ui::Color::white(0.15, 0.9));
    setCornerRadius(10);
    caption_ = ui::create<ui::Label>(ui::Rect(10, 40, 240, 30));
    caption_->setTextColor(ui::Color::whiteColor());
    caption_->setTextAlignment(ui::TextAlignment::Center);
    caption_->setText("请说话");
    addSubview(caption_);
    volumeBar_ = ui::create<ui::View>(ui::Rect(30, 110, 0, 8));
    volumeBar_->setBackgroundColor(ui::Color::rgba(0.2, 0.7, 1));
    addSubview(volumeBar_);
}

void SpeechRecognizerView::setParameter(const std::string& value, const std::string& key) {
    parameters_.emplace_back(key, value);
}

bool SpeechRecognizerView::start() {
    if (listening_) return false;
    SpeechSdk::Dictation d;
    d.seconds = kUnscriptedSeconds;
    {
        std::lock_guard lock(script().mutex);
        ++script().started;
        if (!script().dictations.empty()) {
            d = std::move(script().dictations.front());
            script().dictations.pop_front();
        }
    }
    if (auto w = ui::Application::shared().keyWindow()) w->addSubview(shared());
    listening_ = true;
    caption_->setText("请说话");
    std::weak_ptr<SpeechRecognizerView> weak = std::static_pointer_cast<SpeechRecognizerView>(shared());
    auto& loop = core::RunLoop::main();
    timers_.push_back(loop.schedule(0, false, [weak](core::Timer&) {
        auto s = weak.lock();
        if (!s) return;
        if (auto del = s->delegate.lock()) del->onBeginOfSpeech();
        s->volume_ = 12;
        s->volumeBar_->setFrame(ui::Rect(30, 110, 200 * s->volume_ / 30, 8));
        if (auto del = s->delegate.lock()) del->onVolumeChanged(12);
    }));
    timers_.push_back(loop.schedule(d.seconds, false, [weak, d](core::Timer&) {
        auto s = weak.lock();
        if (!s) return;
        if (auto del = s->delegate.lock()) del->onEndOfSpeech();
        for (size_t i = 0; i < d.batches.size(); ++i)
            if (auto del = s->delegate.lock()) del->onResults(d.batches[i], i + 1 == d.batches.size());
        s->finish(d.endCode);
    }));
    return true;
}

void SpeechRecognizerView::finish(int code) {
    for (auto& t : timers_)
        if (t) t->invalidate();
    timers_.clear();
    listening_ = false;
    removeFromSuperview();
    if (auto del = delegate.lock()) del->onEnd(code);
}

void SpeechRecognizerView::cancel() {
    for (auto& t : timers_)
        if (t) t->invalidate();
    timers_.clear();
    if (!listening_) return;
    listening_ = false;
    removeFromSuperview();
}

// ---- the data uploader ----------------------------------------------------------------------

void SpeechDataUploader::setParameter(const std::string& value, const std::string& key) {
    parameters_.emplace_back(key, value);
}

void SpeechDataUploader::upload(const std::string& name, const std::string& data, Completion completion) {
    SpeechSdk::UploadAnswer answer{SpeechSdk::kDefaultUploadId, 0, false};
    {
        std::lock_guard lock(script().mutex);
        script().uploads.push_back({name, data, parameters_});
        if (!script().answers.empty()) {
            answer = script().answers.front();
            script().answers.pop_front();
        }
        if (answer.held) {
            script().held.push_back(std::move(completion));
            return;
        }
    }
    core::dispatch::main().async([completion = std::move(completion), answer] {
        if (completion) completion(answer.id, answer.errorCode);
    });
}

}  // namespace sdk
