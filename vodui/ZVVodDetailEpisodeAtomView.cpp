/*
 * Builds one grid cell: a title button near the top of a fixed-height view, and a second button
 * that is styled but kept out of the view tree. The widths come from the frame set by the
 * constructor, and the layout uses the taller build height before the view shrinks.
 */
#include "vodui/ZVVodDetailEpisodeAtomView.h"

#include "platform/ui/Font.h"
#include "vodui/VodUiTheme.h"

void ZVVodDetailEpisodeAtomView::init() {
    ui::View::init();
    const double w = frame().size.width;
    btEpisodeItem = ui::create<ui::Button>(ui::Rect(5, 10, w - 10, 31));
    btEpisodeItem->setBackgroundColor(vodui::color("bgcolor_3"));
    btEpisodeItem->titleLabel()->setFont(ui::Font::systemFont(15));
    btEpisodeItem->setTitleColor(vodui::color("textcolor_1"), ui::StateNormal);
    btEpisodeItem->setTitleColor(vodui::color("textcolor_8"), ui::StateSelected);
    addSubview(btEpisodeItem);
    // Prepared as the download grid's is, but never shown in this grid.
    btDownloadState = ui::create<ui::Button>(ui::Rect(5, kBuiltHeight - 10 - 31, w - 10, 31));
    btDownloadState->titleLabel()->setFont(ui::Font::systemFont(14));
    btDownloadState->setTitle(vodui::text("下载"), ui::StateNormal);
    btDownloadState->setTitleColor(vodui::color("textcolor_1"), ui::StateNormal);
    btDownloadState->setTitle(vodui::text("下载中"), ui::StateHighlighted);
    btDownloadState->setTitleColor(vodui::color("textcolor_7"), ui::StateHighlighted);
    btDownloadState->setTitle(vodui::text("已下载"), ui::StateSelected);
    btDownloadState->setTitleColor(vodui::color("textcolor_8"), ui::StateSelected);
    // Only the height changes, so the widths used above still hold. The title button ends at 10 +
    // 31 = 41, inside the final 51, while btDownloadState starts at 93 - 41 = 52, below the new
    // bottom edge.
    ui::Rect f = frame();
    f.size.height = kHeight;
    setFrame(f);
    setBackgroundColor(ui::Color::clear());
}
