/*
 * Declares a cell set up in two steps: the constructor fixes the width, the build height and the
 * item, then init creates both buttons and cuts the height, so the button pointers are empty until
 * init has run.
 */
#pragma once
// One episode button of the detail page's episode grid.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"
#include "vod/ZVVodItem.h"

class ZVVodDetailEpisodeAtomView : public ui::View {
public:
    static constexpr double kBuiltHeight = 93;
    static constexpr double kHeight = 51;

    // initWithAtomViewWidth:curVodItem:
    ZVVodDetailEpisodeAtomView(double width, ZVVodItemPtr item)
        : ui::View(ui::Rect(0, 0, width, kBuiltHeight)), curVodItem(std::move(item)) {}
    std::string className() const override { return "ZVVodDetailEpisodeAtomView"; }
    void init() override;

    std::shared_ptr<ui::Button> btDownloadState;
    std::shared_ptr<ui::Button> btEpisodeItem;
    ZVVodItemPtr curVodItem;
};
