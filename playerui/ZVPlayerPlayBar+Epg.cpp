// The EPG and similar-VOD panel in the play bar's strip.
#include <typeinfo>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "platform/core/Clock.h"
#include "playerui/ZVPlayerEpgView.h"
#include "playerui/ZVPlayerPlayBar.h"
#include "playerui/ZVPlayerUiSupport.h"
#include "playerui/ZVPlayerVodInfoView.h"
#include "vod/ZVGWEpg.h"

using namespace zvplayerui;

namespace {

bool nonEmpty(const std::optional<std::string>& s) { return s && !s->empty(); }

// Treats an empty text like a missing one, so a tile shows the localised "unknown" word instead of
// a blank.
std::string orUnknown(const std::optional<std::string>& s) { return nonEmpty(s) ? *s : ui::localized("未知"); }

// A programme's times; nothing when a text does not parse (such a programme
// is neither on air nor in a gap, and offers no time-shift).
std::optional<double> timeOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return programmeTime(*text);
}

}  // namespace

// Picks the rows out by type, because the strip can hold other views, such as the similar-VOD
// tiles. After those are drawn the result is empty. The order is that of the subviews, which is
// the order in which drawEpgStrip added the programmes.
std::vector<std::shared_ptr<ZVPlayerEpgView>> ZVPlayerPlayBar::epgRows() const {
    std::vector<std::shared_ptr<ZVPlayerEpgView>> rows;
    if (!scrvEpgList) return rows;
    for (const auto& v : scrvEpgList->subviews()) {
        if (auto row = std::dynamic_pointer_cast<ZVPlayerEpgView>(v)) rows.push_back(row);
    }
    return rows;
}

void ZVPlayerPlayBar::refreshEpgPannelWithEpgList(const std::vector<ZVEpgPtr>& list, double timeMove) {
    // Without the flag, time-shift counts as playable.
    drawEpgStrip(list, timeMove, true);
}

void ZVPlayerPlayBar::refreshEpgPannelWithEpgList(const std::vector<ZVEpgPtr>& list, double timeMove,
                                                  bool timeshiftCanPlay) {
    drawEpgStrip(list, timeMove, timeshiftCanPlay);
}

// Rebuilds the strip from the list. Each programme is classed as on air, past or still to come,
// which decides its button; rows are laid edge to edge and the strip then scrolls to the row that
// matters. The list must be in time order, because the past state is carried from row to row. W is
// the length of the time-shift window, in the unit of the wall clock. An empty list leaves a
// cleared strip.
void ZVPlayerPlayBar::drawEpgStrip(const std::vector<ZVEpgPtr>& list, double W, bool timeshiftCanPlay) {
    if (!scrvEpgList) return;
    // A copy, because removing a view changes the list being walked.
    auto old = scrvEpgList->subviews();
    for (const auto& v : old) v->removeFromSuperview();
    if (list.empty()) return;

    const ui::Color H = color(pad_ ? "color_txt_8" : "textcolor_8");
    const ui::Color P = color(pad_ ? "color_txt_1" : "textcolor_1");
    const double now = core::nowWall();
    // x is the left edge of the next row; R is the left edge of the row to scroll to.
    double x = 0, R = 0;
    // Starting from midnight makes the time before the first programme a gap too: at 00:10, with a
    // first start at 00:30, every row is still to come.
    double prevEnd = ZVTimeUtil::getBeginOfToday();
    bool past = true, playingFound = false;
    // The actions hold the bar weakly: they neither keep it alive through its own buttons nor
    // touch it once it is gone.
    std::weak_ptr<ZVPlayerPlayBar> weak = std::static_pointer_cast<ZVPlayerPlayBar>(shared());
    auto bind = [weak](void (ZVPlayerPlayBar::*op)(ui::Button&)) {
        return [weak, op](ui::Control& sender) {
            if (auto self = weak.lock()) ((*self).*op)(static_cast<ui::Button&>(sender));
        };
    };

    for (size_t i = 0; i < list.size(); ++i) {
        const ZVEpgPtr& E = list[i];
        if (!E) continue;
        const auto start = timeOf(E->startTime), end = timeOf(E->endTime);
        auto row = ui::create<ZVPlayerEpgView>();
        // The tag keeps the position in the list, gaps from null entries included; the on-air row
        // trades it for 1001 below.
        row->setTag(static_cast<int>(100 + i));
        row->curEpg = E;
        row->labEpgBeginTime->setText(start ? ZVTimeUtil::formatShortTimeDate(*start) : std::string());
        row->labEpgName->setText(E->programName.value_or(""));
        auto& play = *row->btPlayBackAndPlaying;

        if (pad_) {
            const auto need = ui::measureText(row->labEpgName->text(), row->labEpgName->font(), {1000, 200},
                                              ui::LineBreakMode::CharWrap);
            // A name narrower than its label fits on one line, so the label is cut to half its
            // height.
            if (need.width < row->labEpgName->frame().width()) {
                auto f = row->labEpgName->frame();
                row->labEpgName->setFrame({f.x(), f.y(), f.width(), f.height() / 2});
            }
        }

        // The programme being replayed takes the highlight. As it comes before the live one in the
        // list, playingFound stops the on-air branch from highlighting a second name.
        if (epgPlaybacking && nonEmpty(epgPlaybacking->programID) && epgPlaybacking->programID == E->programID) {
            row->labEpgName->setTextColor(H);
            play.setTitle(ui::localized(pad_ ? "正在播放" : "回看"), ui::StateNormal);
            if (pad_) {
                play.setTitleColor(H, ui::StateNormal);
            } else {
                play.setTitleColor(H, ui::StateSelected);
                play.setTitleColor(P, ui::StateNormal);
            }
            play.setHidden(false);
            play.setSelected(true);
            playingFound = true;
            if (!pad_) R = x;
        }

        const bool onAir = start && end && *start <= now && now <= *end;
        // True for the first programme after a break: with one ending at 20:00, the next starting
        // at 20:10 and the time 20:05, that next row is no longer past.
        const bool inGap = start && prevEnd <= now && now <= *start;
        // Once false it stays false for the rest of the list. A row whose times can't be read
        // takes the state of the rows before it.
        past = past && !inGap;
        if (end) prevEnd = *end;

        // Dresses the play button of a past row. The old action is removed before the new one is
        // added, so one tap leads to one call.
        auto setUp = [&](const char* title, void (ZVPlayerPlayBar::*op)(ui::Button&)) {
            play.setTitle(ui::localized(title), ui::StateNormal);
            play.setTitleColor(H, ui::StateSelected);
            play.setTitleColor(P, ui::StateNormal);
            if (!pad_) play.titleLabel()->setFont(ui::Font::systemFont(13));
            play.setHidden(false);
            play.removeTarget(this, ui::TouchUpInside);
            play.addTarget(this, bind(op), ui::TouchUpInside);
        };

        if (onAir) {
            if (!playingFound) {
                row->labEpgName->setTextColor(H);
                play.setTitleColor(H, ui::StateNormal);
                play.setSelected(true);
            }
            play.setTitle(ui::localized("正在直播"), ui::StateNormal);
            if (pad_) {
                play.setTitleColor(H, ui::StateNormal);
            } else {
                play.setTitleColor(H, ui::StateSelected);
                play.setTitleColor(P, ui::StateNormal);
                play.titleLabel()->setFont(ui::Font::systemFont(13));
            }
            play.setHidden(false);
            play.removeTarget(this, ui::TouchUpInside);
            play.addTarget(this, bind(&ZVPlayerPlayBar::onHitPlayLivingButtonInEpgView), ui::TouchUpInside);
            // Sets the live row apart from the others, whose tags start at 100.
            row->setTag(1001);
            R = x;
        } else if (past) {
            std::string inUse;
            const auto catchUp = ZVCommonUtil::getUrlWithStrBitrite(E->historyUrl, std::nullopt, &inUse);
            // Catch-up counts as present only if the lookup gives a string with "http" in it; any
            // other JSON value counts as none.
            const bool hasCatchUp =
                catchUp && catchUp->is_string() && catchUp->get<std::string>().find("http") != std::string::npos;
            // Time-shift is preferred to catch-up while the start still lies inside the window.
            // With W at 7200, a programme that began 5400 ago gets time-shift; one that began 9000
            // ago gets catch-up if it has an address, and otherwise no button.
            if (start && W > now - *start) {
                setUp("时移", &ZVPlayerPlayBar::onHitTimeMovekButtonInEpgView);
                if (!pad_) {
                    if (!nonEmpty(E->channelName) && !nonEmpty(E->programID)) {
                        play.setHidden(true);
                        play.setImage(nullptr, ui::StateNormal);
                        play.setImage(nullptr, ui::StateSelected);
                        play.setEnabled(false);
                    }
                    // Compares the exact type, so a class derived from ZVGWEpg would not match.
                    if (typeid(*E) == typeid(ZVGWEpg)) {
                        if ((E->status == "1" || E->status == "2") && nonEmpty(E->assetId)) {
                            // setUp has just attached the time-shift action. It has to go first,
                            // or one tap would start both time-shift and playback.
                            play.removeTarget(this, ui::TouchUpInside);
                            play.addTarget(this, bind(&ZVPlayerPlayBar::onHitPlaybackButtonInEpgView),
                                           ui::TouchUpInside);
                            play.setImage(image("commen_button_backview.png"), ui::StateNormal);
                            play.setImage(image("commen_button_backview_2.png"), ui::StateSelected);
                        }
                        play.setHidden(false);
                    }
                }
                // Comes last so that it overrides the lines above that show the button.
                if (!timeshiftCanPlay) play.setHidden(true);
            } else if (hasCatchUp) {
                setUp("回看", &ZVPlayerPlayBar::onHitPlaybackButtonInEpgView);
            }
        } else {
            // Still to come: the row offers booking, and the button starts selected if the
            // programme is already booked. A missing identifier is looked up as an empty text.
            row->btOrder->setHidden(false);
            row->btOrder->removeTarget(this, ui::TouchUpInside);
            row->btOrder->addTarget(this, bind(&ZVPlayerPlayBar::onHitEpgBookingButton), ui::TouchUpInside);
            row->btOrder->setSelected(
                ZVProgramBookingUtil::sharedSingleton().isAlreadyInBookedWithEpgProgramID(E->programID.value_or("")));
        }
        // Rows after the live one are still to come, even where there is no gap between
        // programmes.
        if (onAir) past = false;

        const auto size = row->frame().size;
        row->setFrame({x, 0, size.width, size.height});
        scrvEpgList->addSubview(row);
        x += size.width;
    }
    scrvEpgList->setContentSize({x, scrvEpgList->frame().height()});
    scrollStripTo(R, screenLongSide());

    // On the phone a live row later in the list has overwritten R and the colours may have been
    // reset, so the replayed row is marked once more. This also scrolls the strip back to it.
    if (!pad_ && epgPlaybacking) {
        for (const auto& row : epgRows()) {
            if (row->curEpg && nonEmpty(row->curEpg->programID) &&
                row->curEpg->programID == epgPlaybacking->programID) {
                setEpgViewCurPlayColor(row);
            }
        }
    }
}

// Puts the left edge R at the left of the view, unless less than one view width V would follow;
// then the strip stops at its end. With content 1500 and V 568, R 600 gives 600 and R 1200 gives
// 932. Content shorter than the view would give a negative offset, hence the floor of 0.
void ZVPlayerPlayBar::scrollStripTo(double R, double V) {
    const double x = scrvEpgList->contentSize().width;
    double offset = (x - R < V) ? x - V : R;
    offset = std::max(0.0, offset);
    scrvEpgList->setContentOffset({offset, 0}, true);
}

// Makes S the one highlighted row: all rows go back to plain first, then S is coloured, selected
// and scrolled to. Programme data and actions are left alone.
void ZVPlayerPlayBar::setEpgViewCurPlayColor(const std::shared_ptr<ZVPlayerEpgView>& S) {
    if (!S || !scrvEpgList) return;
    const std::string plain = pad_ ? "color_txt_1" : "textcolor_1";
    for (const auto& row : epgRows()) {
        row->labEpgName->setTextColor(color(plain));
        row->btPlayBackAndPlaying->setTitleColor(color(plain), ui::StateNormal);
        // On the phone a row that offers booking keeps its play button as it was.
        if (!pad_ || row->btOrder->isHidden()) row->btPlayBackAndPlaying->setHidden(false);
        row->btPlayBackAndPlaying->setSelected(false);
    }
    if (pad_) {
        S->labEpgName->setTextColor(color("color_txt_8"));
        S->btPlayBackAndPlaying->setTitleColor(color("color_txt_8"), ui::StateNormal);
    } else {
        S->labEpgName->setTextColor(color("textcolor_8"));
        S->btPlayBackAndPlaying->setTitleColor(color("textcolor_1"), ui::StateNormal);
    }
    S->btPlayBackAndPlaying->setSelected(true);

    // The widths before S add up to its left edge because the rows lie edge to edge from 0.
    double R = 0;
    for (const auto& v : scrvEpgList->subviews()) {
        if (v == S) break;
        R += v->frame().width();
    }
    scrollStripTo(R, screenLongSide());
}

// Maps a place on the time-shift slider to a programme. 1 is now and lower values lie further
// back: with total 7200, 0.75 is 1800 before now. The first row whose times include that moment is
// highlighted; if none does, the old highlight stays.
void ZVPlayerPlayBar::setCurPlayEpgSelectWithTimemoveValue(float value, double total) {
    // Written as a negated range so that NaN is turned away as well.
    if (!(value > 0 && value <= 1)) return;
    const double t = core::nowWall() - (1 - static_cast<double>(value)) * total;
    for (const auto& row : epgRows()) {
        if (!row->curEpg) continue;
        const auto start = timeOf(row->curEpg->startTime), end = timeOf(row->curEpg->endTime);
        if (start && end && *start <= t && t <= *end) {
            setEpgViewCurPlayColor(row);
            return;
        }
    }
}

// Finds the row by the identity of either of its buttons, so each handler checks again that the
// sender is the one it serves. Null for a button that is no longer in the strip.
std::shared_ptr<ZVPlayerEpgView> ZVPlayerPlayBar::rowOfPlayButton(const ui::Button& button) const {
    for (const auto& row : epgRows()) {
        if (row->curEpg && (row->btPlayBackAndPlaying.get() == &button || row->btOrder.get() == &button)) return row;
    }
    return nullptr;
}

void ZVPlayerPlayBar::onHitPlaybackButtonInEpgView(ui::Button& sender) {
    auto row = rowOfPlayButton(sender);
    auto d = delegatePlayerBar();
    // With no delegate nothing would play, so the highlight does not move either.
    if (!row || !d || row->btPlayBackAndPlaying.get() != &sender) return;
    d->onHitPlaybackButtonInEpgPannel(row->curEpg);
    setEpgViewCurPlayColor(row);
}

void ZVPlayerPlayBar::onHitTimeMovekButtonInEpgView(ui::Button& sender) {
    auto row = rowOfPlayButton(sender);
    auto d = delegatePlayerBar();
    if (!row || !d || row->btPlayBackAndPlaying.get() != &sender) return;
    d->onHitTimeMoveButtonInEpgPannel(row->curEpg);
    setEpgViewCurPlayColor(row);
}

void ZVPlayerPlayBar::onHitPlayLivingButtonInEpgView(ui::Button& sender) {
    auto row = rowOfPlayButton(sender);
    if (!row || row->btPlayBackAndPlaying.get() != &sender) return;
    // Live differs from the two handlers above: the highlight moves first, and moves even without
    // a delegate.
    setEpgViewCurPlayColor(row);
    if (auto d = delegatePlayerBar()) d->onHitPlayLivingButtonInEpgPannel(row->curEpg);
}

void ZVPlayerPlayBar::onHitEpgBookingButton(ui::Button& sender) {
    auto row = rowOfPlayButton(sender);
    if (!row || row->btOrder.get() != &sender) return;
    // The check starts above 8.0 (8.0 itself is not checked), as the permission prompt does.
    if (compareSystemVersion("8.0") > 0 && !core::device().notificationsAllowed) {
        ZVProgressHud::sharedSingleton()->showErrorWithStatus(ui::localized(kBookingNeedsNotifications));
        return;
    }
    auto d = delegatePlayerBar();
    if (!d) return;
    // The delegate gets the state before the tap, so false asks for a new booking. The button then
    // flips at once, without waiting for a result.
    d->onHitLiveBookingButtonInEpgPannel(row->curEpg, sender.isSelected());
    sender.setSelected(!sender.isSelected());
}

// Flips the state instead of setting it, so calling this after a tap on the same programme undoes
// the tap's change. Rows are matched by the texts of both times, not by identifier.
void ZVPlayerPlayBar::setEpgBookingButtonSelected(const ZVEpgPtr& epg) {
    if (!epg) return;
    for (const auto& row : epgRows()) {
        if (row->curEpg && row->curEpg->startTime == epg->startTime && row->curEpg->endTime == epg->endTime) {
            row->btOrder->setSelected(!row->btOrder->isSelected());
        }
    }
}

// Replaces the programme rows with VOD tiles. Unlike drawEpgStrip, an empty list leaves the strip
// as it is.
void ZVPlayerPlayBar::refreshEpgPannelWithSimilarVodInfoList(const std::vector<ZVVodInfoPtr>& list) {
    if (list.empty() || !scrvEpgList) return;
    auto old = scrvEpgList->subviews();
    for (const auto& v : old) v->removeFromSuperview();
    double x = 0;
    std::weak_ptr<ZVPlayerPlayBar> weak = std::static_pointer_cast<ZVPlayerPlayBar>(shared());
    for (const auto& V : list) {
        if (!V) continue;
        auto tile = ui::create<ZVPlayerVodInfoView>();
        tile->labVodName->setText(V->programName.value_or(""));
        tile->setImageWithProgramImageUrl(V->imageUrl.value_or(""));
        // This label is tested because a tile may lack it; the others are used unchecked.
        if (tile->labVodPlayer) tile->labVodPlayer->setText(orUnknown(V->actors));
        tile->labVodLength->setText(orUnknown(V->time));
        tile->labVodType->setText(orUnknown(V->categoryName));
        tile->curProgramInfo = V;
        tile->addTarget(
            this,
            [weak](ui::Control& sender) {
                if (auto self = weak.lock()) self->onHitSimilarVodView(static_cast<ZVPlayerVodInfoView&>(sender));
            },
            ui::TouchUpInside);
        const auto size = tile->frame().size;
        tile->setFrame({x, 0, size.width, size.height});
        scrvEpgList->addSubview(tile);
        x += size.width;
    }
    scrvEpgList->setContentSize({x, scrvEpgList->frame().height()});
}

void ZVPlayerPlayBar::onHitSimilarVodView(ZVPlayerVodInfoView& tile) {
    auto d = delegatePlayerBar();
    if (tile.curProgramInfo && d) d->onHitSimilarVodInEpgPannel(tile.curProgramInfo);
}
