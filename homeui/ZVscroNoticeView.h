#pragma once
// The home tab's notice strip: each notice's text scrolls in from the right
// and off past the speaker icon, showNum times, one notice after another;
// after the last one the strip removes itself.
#include <memory>
#include <string>
#include <vector>

#include "home/ZVAdvertModels.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class ZVscroNoticeView : public ui::View {
public:
    static constexpr double kAnimationDuration = 15;
    static constexpr double kCoverWidth = 10;
    static constexpr double kFontSize = 16;

    using ui::View::View;
    std::string className() const override { return "ZVscroNoticeView"; }
    void init() override;

    void setArrNotice(std::vector<ZVNoticeInfomationPtr> notices) { arrNotice_ = std::move(notices); }
    const std::vector<ZVNoticeInfomationPtr>& arrNotice() const { return arrNotice_; }
    // Shows notice i and schedules the next one; the owner calls it once.
    void setAntimate();
    // Removes the strip and stops the timer.
    void disAppear();

    void setLabText(std::string text) { labText_ = std::move(text); }
    const std::string& labText() const { return labText_; }
    void setRepeatCount(long long count) { repeatCount_ = count; }
    long long repeatCount() const { return repeatCount_; }

    std::shared_ptr<ui::ImageView> noticeImgv() const { return noticeImgv_; }
    std::shared_ptr<ui::Label> noticeLabel() const { return noticeLabel_; }
    // The index of the next notice to show.
    long long index() const { return i_; }
    // Passes of the current notice still to start.
    long long passesLeft() const { return passesLeft_; }

private:
    void runPass();

    std::shared_ptr<ui::ImageView> noticeImgv_;
    std::shared_ptr<ui::Label> noticeLabel_;
    std::vector<ZVNoticeInfomationPtr> arrNotice_;
    std::string labText_;
    long long repeatCount_ = 0;
    long long i_ = 0;
    long long passesLeft_ = 0;
    double textWidth_ = 0;
    // Bumped to drop a pending timer or pass.
    unsigned long long generation_ = 0;
};
