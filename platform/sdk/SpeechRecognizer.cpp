/*
 * Plays out dictations and uploads from a script instead of listening or sending. Dictations and
 * upload answers are queued in one process-wide record; each start or upload takes the oldest
 * queued entry, or a default when none is left. A recogniser runs on main-loop timers: one reports
 * the beginning, another ends the dictation after its scripted seconds, unless stopListening or
 * cancel comes first. The panel wraps a recogniser and leaves the screen when it finishes. An
 * upload is answered later on the main queue, or held until answerHeldUpload.
 */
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
    // Called after the lock is released: a completion that uploads again or reads the script takes
    // the same mutex and would otherwise deadlock.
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

// ---- the recogniser -----------------------------------------------------------------------

struct SpeechRecognizer::Run {
    SpeechSdk::Dictation dictation;
    std::vector<core::TimerPtr> timers;
    bool listening = false;

    void stopTimers() {
        for (auto& t : timers)
            if (t) t->invalidate();
        timers.clear();
    }
};

// The run is shared so that timers can hold it weakly and tell whether the recogniser is still
// there.
SpeechRecognizer::SpeechRecognizer() : run_(std::make_shared<Run>()) {}

SpeechRecognizer::~SpeechRecognizer() { run_->stopTimers(); }

void SpeechRecognizer::setParameter(const std::string& value, const std::string& key) {
    parameters_.emplace_back(key, value);
}

bool SpeechRecognizer::isListening() const { return run_->listening; }

bool SpeechRecognizer::startListening() {
    if (run_->listening) return false;
    SpeechSdk::Dictation d;
    d.seconds = kUnscriptedSeconds;
    {
        std::lock_guard lock(script().mutex);
        // Counted after the check above, so a refused start leaves the count and the queue alone.
        ++script().started;
        if (!script().dictations.empty()) {
            d = std::move(script().dictations.front());
            script().dictations.pop_front();
        }
    }
    run_->dictation = d;
    run_->listening = true;
    std::weak_ptr<Run> weak = run_;
    auto& loop = core::RunLoop::main();
    // Even with no delay this goes through the loop, so the caller has its answer, and the panel
    // is in the window, before speech is reported to begin.
    run_->timers.push_back(loop.schedule(0, false, [this, weak](core::Timer&) {
        if (!weak.lock()) return;
        if (auto del = delegate.lock()) del->onBeginOfSpeech();
        if (onVolume) onVolume(12);
        if (auto del = delegate.lock()) del->onVolumeChanged(12);
    }));
    run_->timers.push_back(loop.schedule(d.seconds, false, [this, weak](core::Timer&) {
        if (weak.lock()) stopListening();
    }));
    return true;
}

void SpeechRecognizer::stopListening() {
    if (!run_->listening) return;
    // The run is held while its callbacks go out: a delegate may start the next one.
    // Everything the callbacks need is taken first: the panel that owns this
    // recogniser may go with the last of them.
    auto run = run_;
    auto del = delegate.lock();
    auto finished = onFinished;
    run->stopTimers();
    // Copied because onFinished may start the next dictation, which overwrites the run's own
    // before onEnd is given the end code.
    const SpeechSdk::Dictation d = run->dictation;
    if (del) del->onEndOfSpeech();
    // Only the final batch is flagged as last: of three, i = 2 gives 3 == 3. Without batches there
    // is no onResults, but onEnd still comes.
    for (size_t i = 0; i < d.batches.size(); ++i)
        if (del) del->onResults(d.batches[i], i + 1 == d.batches.size());
    // Cleared before the last two callbacks, so either may start again; a start from onResults is
    // still refused.
    run->listening = false;
    if (finished) finished();
    if (del) del->onEnd(d.endCode);
}

// Drops the dictation: no end of speech, results or onEnd go out, only onFinished, and that only
// if it was listening.
void SpeechRecognizer::cancel() {
    run_->stopTimers();
    if (!run_->listening) return;
    run_->listening = false;
    if (onFinished) onFinished();
}

// ---- the recogniser panel ----------------------------------------------------------------

SpeechRecognizerView::SpeechRecognizerView(ui::Point centre)
    : ui::View(ui::Rect(centre.x - 130, centre.y - 90, 260, 180)) {}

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
    std::weak_ptr<SpeechRecognizerView> weak = std::static_pointer_cast<SpeechRecognizerView>(shared());
    // Weak, because the panel owns the recogniser that keeps these callbacks; a strong pointer
    // would form a cycle and the panel would never be freed.
    recognizer_.onVolume = [weak](int volume) {
        if (auto s = weak.lock()) {
            s->volume_ = volume;
            // A volume of 30 fills the 200-wide bar; the 12 sent at the start gives 200 * 12 / 30
            // = 80.
            s->volumeBar_->setFrame(ui::Rect(30, 110, 200 * s->volume_ / 30, 8));
        }
    };
    recognizer_.onFinished = [weak] {
        if (auto s = weak.lock()) s->removeFromSuperview();
    };
}

void SpeechRecognizerView::setParameter(const std::string& value, const std::string& key) {
    recognizer_.setParameter(value, key);
}

bool SpeechRecognizerView::start() {
    recognizer_.delegate = delegate;
    if (!recognizer_.startListening()) return false;
    // Only a dictation that did start shows the panel; without a key window it runs unseen.
    if (auto w = ui::Application::shared().keyWindow()) w->addSubview(shared());
    caption_->setText("请说话");
    return true;
}

void SpeechRecognizerView::cancel() { recognizer_.cancel(); }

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
    // The task holds the completion and the answer but not the uploader, which may be gone by
    // then.
    core::dispatch::main().async([completion = std::move(completion), answer] {
        if (completion) completion(answer.id, answer.errorCode);
    });
}

}  // namespace sdk
