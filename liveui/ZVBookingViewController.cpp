/*
 * Shows programme reminders on two swipeable pages, overdue ones on page 0 and those not yet
 * overdue on page 1. viewDidLoad copies both lists from ZVProgramBookingUtil, and the tap and
 * long-press handlers then work on those copies. An overdue row can be played only once its
 * channel, and for playback its EPG entry, is known, so cellForRow starts background look-ups for
 * what is missing. Their results are stored in dictionaries on the main queue and the matching
 * rows are reloaded, which brings up the button. onHitPlayButton reads the same dictionaries to
 * open the player.
 */
#include "liveui/ZVBookingViewController.h"

#include "foundation/ZVBackButton.h"
#include "foundation/ZVCountLineHtml.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "liveui/LiveUiTheme.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Text.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "screens/ZVScreens.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/ZVDBUtil.h"

namespace {

// Identifies one EPG look-up, so reminders with the same channel and time share a running request.
// Channel "5" at "1700000000000" gives "5|1700000000000"; a missing part becomes empty.
std::string epgLookUpKey(const ZVLiveRemindInfo& r) {
    return r.channelID.value_or("") + "|" + r.remindTime.value_or("");
}

}  // namespace

// The look-up and button callbacks take weak pointers from this, so a pending look-up does not
// keep the screen alive.
std::shared_ptr<ZVBookingViewController> ZVBookingViewController::self() {
    return std::static_pointer_cast<ZVBookingViewController>(sharedController());
}

std::string ZVBookingViewController::getStrHtmlForResultLabWithCategoryName(const std::string& name, long long count) {
    return liveui::countLineHtml("共有", name, "fdc43d", count, "fdc43d", "ffffff");
}

// The 37 matches viewCategoryHeight in viewDidLoad, so change them together. A screen height of
// 568 gives 487, or 467 when foundationVersion is above 993.
double ZVBookingViewController::pagerHeight(double screenHeight, double foundationVersion) {
    double h = screenHeight - 44 - 37;
    if (foundationVersion > 993) h -= 20;
    return h;
}

// Turns millisecond text into seconds: "1700000000000" becomes 1700000000.0. Text of three
// characters or fewer, even empty, counts as the present moment. Missing text, or longer text that
// is not an integer, gives no value.
std::optional<double> ZVBookingViewController::getDateFormMilisecondString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (text->size() <= 3) return core::nowWall();
    auto ms = core::text::parseInteger(*text);
    if (!ms) return std::nullopt;
    return static_cast<double>(*ms) / 1000.0;
}

// Keeps the order of the list and drops null entries and those without a readable time. Later
// loops over arrOverdueShow rely on this when they dereference entries unchecked.
std::vector<ZVLiveRemindInfoPtr> ZVBookingViewController::getOverdueListInPlaybackDays(
    const std::vector<ZVLiveRemindInfoPtr>& list) {
    double start = ZVTimeUtil::getBeginOfDay(-ZVLiveUtil::sharedSingleton().getPlaybackMaxInDays());
    std::vector<ZVLiveRemindInfoPtr> out;
    for (const auto& r : list) {
        auto t = r ? getDateFormMilisecondString(r->remindTime) : std::nullopt;
        if (t && *t >= start) out.push_back(r);
    }
    return out;
}

void ZVBookingViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    viewCategoryHeight = 37;
    categorySelectedIndex = 1;
    auto& booking = ZVProgramBookingUtil::sharedSingleton();
    arrBookingShow = booking.getArrayRemindInfoUnoverdue();
    arrOverdueShow = getOverdueListInPlaybackDays(booking.getArrayRemindInfoOverdue());
    cellBookingHeight = 81;
    cellProgramHeight = 100;
    auto me = self();
    std::weak_ptr<ZVBookingViewController> weak = me;
    installBackButton(*this);

    auto root = view();
    double w = root->bounds().size.width;
    viewCategory = ZVTopScrollSwitchView::initTopSwithWithTitleList(
        std::vector<std::string>{ui::localized("过期"), ui::localized("预订")}, w, viewCategoryHeight,
        std::shared_ptr<ZVTopScrollSwitchDelegate>(me, static_cast<ZVTopScrollSwitchDelegate*>(this)));
    if (viewCategory->imgvBgAll) viewCategory->imgvBgAll->setBackgroundColor(liveui::color("bgcolor_7"));
    if (viewCategory->imgvSelected) viewCategory->imgvSelected->setBackgroundColor(liveui::color("textcolor_8"));
    root->addSubview(viewCategory);

    // The height is the screen's: the bars are subtracted here, as on the device.
    double h = pagerHeight(ui::Application::shared().screenBounds().size.height, core::device().foundationVersion);
    scrvTables = ui::create<ui::ScrollView>(ui::Rect(0, viewCategoryHeight, w, h));
    scrvTables->setBackgroundColor(ui::Color::clear());
    scrvTables->pagingEnabled = true;
    scrvTables->showsHorizontalScrollIndicator = false;
    scrvTables->showsVerticalScrollIndicator = false;
    scrvTables->bounces = true;
    // This pointer shares the controller's ownership but points at one of its base classes. The
    // cast goes through TableViewDelegate, which also serves as the scroll delegate, so the pager
    // and both tables report to the same methods.
    scrvTables->delegate = std::shared_ptr<ui::ScrollViewDelegate>(me, static_cast<ui::TableViewDelegate*>(this));
    root->addSubview(scrvTables);

    double headerHeight = cellProgramHeight / 3;
    // Builds the count strip of the page that starts at x and hands its web view back through web,
    // so the count line can be loaded later.
    auto header = [&](double x, std::shared_ptr<ui::WebView>& web) {
        auto v = ui::create<ui::View>(ui::Rect(x, 0, w, headerHeight));
        v->setBackgroundColor(liveui::color("bgcolor_1"));
        auto line = ui::create<ui::ImageView>(ui::Rect(0, headerHeight - 1, w, 1));
        line->setImage(liveui::image("common_split_line_deep_horizontal.png"));
        v->addSubview(line);
        web = ui::create<ui::WebView>(ui::Rect(10, 0, w - 20, headerHeight));
        web->setBackgroundColor(ui::Color::clear());
        web->setOpaque(false);
        if (web->scrollView()) web->scrollView()->setScrollEnabled(false);
        v->addSubview(web);
        scrvTables->addSubview(v);
        return v;
    };
    overdueView = header(0, webOverDueResult);
    bookingView = header(w, webBookingResult);
    // Only the bookings count is loaded here; the overdue count is loaded when page 0 is selected.
    bookingCountHtml =
        getStrHtmlForResultLabWithCategoryName(ui::localized("预定"), static_cast<long long>(arrBookingShow.size()));
    webBookingResult->loadHTMLString(bookingCountHtml);

    // Both tables use this controller as data source and delegate, and the tag is what tells them
    // apart, so it is set before the data source is attached.
    auto table = [&](double x, int tag) {
        auto t = ui::create<ui::TableView>(ui::Rect(x, headerHeight, w, h - headerHeight));
        t->setBackgroundColor(ui::Color::clear());
        t->separatorStyle = 0;
        t->showsVerticalScrollIndicator = false;
        t->setTag(tag);
        t->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, static_cast<ui::TableViewDataSource*>(this)));
        t->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, static_cast<ui::TableViewDelegate*>(this)));
        scrvTables->addSubview(t);
        return t;
    };
    tvOverDue = table(0, kOverdueTag);
    tvBooking = table(w, kBookingTag);
    // Twice the width makes exactly two pages.
    scrvTables->setContentSize(ui::Size(2 * w, h));
    // Highlighting the button and moving the pages are separate steps. The handler call sets the
    // offset to w, so the screen opens on the bookings.
    viewCategory->setNameButtonSelectWithIndex(1);
    ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*viewCategory, 1);
}

// Asks for a cloud sync on every appearance, not just the first; the two arrays are not reassigned
// here.
void ZVBookingViewController::viewDidAppear(bool animated) {
    ZVLogoAndRemoteViewController::viewDidAppear(animated);
    ZVCloudUtil::sharedSingleton().syncCloudData();
}

// Inside a navigation controller, that container is what was presented, so its presenter is asked
// to dismiss. Without a presenter nothing happens.
void ZVBookingViewController::backAction() {
    std::shared_ptr<ui::ViewController> holder = sharedController();
    if (auto nav = navigationController()) holder = nav;
    if (holder->presentingViewController()) holder->presentingViewController()->dismissViewControllerAnimated(true);
}

int ZVBookingViewController::numberOfRows(ui::TableView& table, int) {
    return static_cast<int>(table.tag() == kBookingTag ? arrBookingShow.size() : arrOverdueShow.size());
}

// Makes a new cell each time, so no button state or tap target is left over from another row. An
// index out of range or a null entry gives a blank cell.
ui::TableViewCellPtr ZVBookingViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = ui::create<ZVBookingCell>(cellBookingHeight);
    const auto& list = table.tag() == kBookingTag ? arrBookingShow : arrOverdueShow;
    if (ip.row < 0 || ip.row >= static_cast<int>(list.size()) || !list[ip.row]) return cell;
    const auto& r = list[ip.row];
    cell->labLiveName->setText(r->channelName.value_or(""));
    cell->labNextProgram->setText(r->programName.value_or(""));
    if (r->imageUrl && !r->imageUrl->empty()) cell->setImageWithLiveImageUrl(*r->imageUrl);
    auto when = getDateFormMilisecondString(r->remindTime);
    cell->labPlayingProgram->setText(when ? ZVTimeUtil::dateFormatToStringWithWeek(*when) : std::string());
    // Carries the row number to the tap handlers, which check it against their list.
    cell->btBooking->setTag(ip.row);
    std::weak_ptr<ZVBookingViewController> weak = self();
    if (table.tag() == kBookingTag) {
        cell->btBooking->addTarget(
            this,
            [weak](ui::Control& b) {
                if (auto s = weak.lock()) s->onHitBookingButton(static_cast<ui::Button&>(b));
            },
            ui::TouchUpInside);
        // Selected means booked; a status of -1 marks a cancelled booking.
        cell->btBooking->setSelected(r->status != -1);
        return cell;
    }
    cell->btBooking->addTarget(
        this,
        [weak](ui::Control& b) {
            if (auto s = weak.lock()) s->onHitPlayButton(static_cast<ui::Button&>(b));
        },
        ui::TouchUpInside);
    // On overdue rows the button's state picks the action: normal is timeshift, selected is
    // playback. It stays hidden until one of the checks below finds the data that action needs.
    cell->btBooking->setTitle(ui::localized("时移"));
    cell->btBooking->setTitle(ui::localized("回看"), ui::StateSelected);
    cell->btBooking->setHidden(true);
    cell->btBooking->setSelected(false);
    // Timeshift reaches back only this many seconds. With a window of 7200, a programme that began
    // 3600 seconds ago qualifies and one from 10000 seconds ago does not. If the channel is
    // unknown, the look-up reloads the row once it is found.
    double window = static_cast<double>(ZVLiveUtil::sharedSingleton().getTimeshiftMaxInSecounds());
    if (when && *when >= core::nowWall() - window) {
        if (r->channelID && dicmLiveInfoKeyChannelId.count(*r->channelID)) cell->btBooking->setHidden(false);
        else getLiveInfoAndEpgWithOverdueRemindInfo(r);
    }
    // Checked last so that playback wins over timeshift when both are possible.
    if (r->programId && dicmEpgInfoKeyProgramId.count(*r->programId)) {
        cell->btBooking->setSelected(true);
        cell->btBooking->setHidden(false);
    } else {
        getFullEpgInfoWithOverdueRemindInfo(r);
    }
    return cell;
}

// The list call returns its result directly, so it runs on the global queue to keep the main queue
// free. The callback runs on the main queue, where it can touch the dictionaries without a lock,
// and gets null when nothing matches.
void ZVBookingViewController::lookUpChannel(const std::string& channelName, std::function<void(ZVLiveInfoPtr)> done) {
    core::dispatch::global().async([channelName, done = std::move(done)] {
        auto list = ZVLiveUtil::sharedSingleton().getChannelInfoListCoke("0", 0, 1, channelName, "", 2);
        ZVLiveInfoPtr first = list && !list->empty() ? list->front() : nullptr;
        core::dispatch::main().async([done, first] { done(first); });
    });
}

// dicmHeadLiveInfoDownload is used as a set of channel names with a look-up under way, so
// redrawing a row does not start a second one.
void ZVBookingViewController::getLiveInfoAndEpgWithOverdueRemindInfo(const ZVLiveRemindInfoPtr& info) {
    std::string name = info->channelName.value_or("");
    if (dicmHeadLiveInfoDownload.count(name)) return;
    dicmHeadLiveInfoDownload[name] = "";
    std::weak_ptr<ZVBookingViewController> weak = self();
    lookUpChannel(name, [weak, name](ZVLiveInfoPtr channel) {
        auto s = weak.lock();
        if (!s) return;
        if (channel && channel->channelID) {
            s->dicmLiveInfoKeyChannelId[*channel->channelID] = channel;
            s->setOverdueCellTimeshiftButtonShow(channel);
        }
        // Released after a miss too, so a later display of the row can try again.
        s->dicmHeadLiveInfoDownload.erase(name);
    });
}

// Works in up to two stages: find the EPG entry by channel and time, then make sure the channel
// itself is known. Both are needed before the row can offer playback.
void ZVBookingViewController::getFullEpgInfoWithOverdueRemindInfo(const ZVLiveRemindInfoPtr& info) {
    std::string key = epgLookUpKey(*info);
    if (dicmHeadEpgInfoDownload.count(key)) return;
    dicmHeadEpgInfoDownload[key] = "";
    auto when = getDateFormMilisecondString(info->remindTime);
    // The query starts and ends at this one moment, 20 seconds past the reminder time: 1700000000
    // becomes 1700000020. A missing time counts as 0.
    double at = (when ? *when : 0) + 20;
    std::weak_ptr<ZVBookingViewController> weak = self();
    core::dispatch::global().async([weak, info, key, at] {
        auto list = ZVLiveUtil::sharedSingleton().getEPGInfoList(info->channelID, at, at);
        ZVEpgPtr candidate = list && !list->empty() ? list->front() : nullptr;
        core::dispatch::main().async([weak, info, key, candidate] {
            auto s = weak.lock();
            if (!s) return;
            // Freed before the result is judged, so an empty answer does not block later attempts.
            s->dicmHeadEpgInfoDownload.erase(key);
            // An entry without a history URL is not accepted for playback, and the row is left as
            // it was.
            if (!candidate || candidate->historyUrl.empty()) return;
            // Stores the channel along with the entry because onHitPlayButton needs both. If no
            // channel was found, the entry is not stored either.
            auto finish = [weak, candidate](ZVLiveInfoPtr channel) {
                auto s = weak.lock();
                if (!s || !channel || !channel->channelID) return;
                s->dicmLiveInfoKeyChannelId[*channel->channelID] = channel;
                if (candidate->programID) s->dicmEpgInfoKeyProgramId[*candidate->programID] = candidate;
                s->setOverdueCellPlaybackButtonShow(candidate);
            };
            // A channel already in the dictionary saves the second look-up. A missing channelID
            // yields end(), which leads to the search by name.
            auto known = info->channelID ? s->dicmLiveInfoKeyChannelId.find(*info->channelID)
                                         : s->dicmLiveInfoKeyChannelId.end();
            if (known != s->dicmLiveInfoKeyChannelId.end()) finish(known->second);
            else s->lookUpChannel(info->channelName.value_or(""), finish);
        });
    });
}

// Does not touch the button itself: the reload sends the rows through cellForRow, which now finds
// the channel and shows it.
void ZVBookingViewController::setOverdueCellTimeshiftButtonShow(const ZVLiveInfoPtr& channel) {
    if (!channel || !channel->channelID) return;
    std::vector<ui::IndexPath> rows;
    for (size_t i = 0; i < arrOverdueShow.size(); ++i) {
        if (arrOverdueShow[i]->channelID != channel->channelID) continue;
        auto cell =
            std::dynamic_pointer_cast<ZVBookingCell>(tvOverDue->cellForRow(ui::IndexPath{0, static_cast<int>(i)}));
        // A selected button already offers playback, which outranks timeshift, so that row needs
        // no reload. A row without a current cell is still added.
        if (cell && cell->btBooking->isSelected()) continue;
        rows.push_back(ui::IndexPath{0, static_cast<int>(i)});
    }
    if (!rows.empty()) tvOverDue->reloadRows(rows, ui::TableView::RowAnimation::Fade);
}

// As with timeshift, the reload lets cellForRow find the stored entry by programId and switch the
// button to selected.
void ZVBookingViewController::setOverdueCellPlaybackButtonShow(const ZVEpgPtr& epg) {
    if (!epg) return;
    std::vector<ui::IndexPath> rows;
    for (size_t i = 0; i < arrOverdueShow.size(); ++i)
        if (arrOverdueShow[i]->programId == epg->programID) rows.push_back(ui::IndexPath{0, static_cast<int>(i)});
    if (!rows.empty()) tvOverDue->reloadRows(rows, ui::TableView::RowAnimation::Fade);
}

// Opens the recorded programme when the button is selected, and otherwise the live channel moved
// back to the programme's start. It returns without any message if the channel, entry or time is
// not known.
void ZVBookingViewController::onHitPlayButton(ui::Button& button) {
    size_t row = static_cast<size_t>(button.tag());
    if (button.tag() < 0 || row >= arrOverdueShow.size()) return;
    const auto& r = arrOverdueShow[row];
    ZVLiveInfoPtr channel;
    if (r->channelID)
        if (auto it = dicmLiveInfoKeyChannelId.find(*r->channelID); it != dicmLiveInfoKeyChannelId.end())
            channel = it->second;
    if (!channel) return;
    if (button.isSelected()) {
        if (!r->programId) return;
        auto it = dicmEpgInfoKeyProgramId.find(*r->programId);
        if (it == dicmEpgInfoKeyProgramId.end()) return;
        auto player = ZVScreens::open().player();
        if (!player) return;
        player->setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(channel, it->second, std::nullopt, sharedController());
        presentViewController(player->controller(), false);
        return;
    }
    auto when = getDateFormMilisecondString(r->remindTime);
    if (!when) return;
    auto item = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    item->liveInfo = channel;
    // Seconds relative to now, negative for the past. With a window of 7200, a start 600 seconds
    // ago gives -600. One 9000 seconds ago has left the window, since 7200 < 9000, so start
    // becomes 0, the present.
    double offset = *when - core::nowWall();
    double window = static_cast<double>(ZVLiveUtil::sharedSingleton().getTimeshiftMaxInSecounds());
    double start = window < -offset ? 0 : offset;
    auto player = ZVScreens::open().player();
    if (!player) return;
    player->setiPhonePlayerWithLiveInfoWithCurEpg(item, start, sharedController());
    presentViewController(player->controller(), false);
}

// Switches between booked and cancelled. The status and button change only after the booking call
// succeeds, so a failure leaves both as they were.
void ZVBookingViewController::onHitBookingButton(ui::Button& button) {
    size_t row = static_cast<size_t>(button.tag());
    if (button.tag() < 0 || row >= arrBookingShow.size()) return;
    auto r = arrBookingShow[row];
    if (!r->programId) return;
    auto& booking = ZVProgramBookingUtil::sharedSingleton();
    if (button.isSelected()) {
        if (!booking.removeProgramBookingWithEpgProgramId(*r->programId)) return;
        // The row stays in the list, so the same button can book it again.
        r->status = -1;
    } else {
        if (!booking.addProgramBookingWithLiveRemindInfo(r)) return;
        // Booked again in full: the reminder is stored and pushed as well,
        // so the store and the cloud do not keep the deletion.
        r->status = 0;
        r->serverModifyTime = "0";
        ZVCloudUtil::sharedSingleton().updateLiveRemindInfo(r);
    }
    button.setSelected(!button.isSelected());
    arrBookingShow[row] = r;
}

void ZVBookingViewController::reloadVisibleCellsInLiveTable(const std::shared_ptr<ui::TableView>& table) {
    if (!table) return;
    auto rows = table->indexPathsForVisibleRows();
    if (!rows.empty()) table->reloadRows(rows, ui::TableView::RowAnimation::None);
}

// A long press passes through several states; acting only on Began removes one row per press. A
// press outside the rows is ignored.
void ZVBookingViewController::cellLongPress(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureState::Began || !tvOverDue) return;
    auto ip = tvOverDue->indexPathForRowAtPoint(recognizer.locationInView(tvOverDue.get()));
    if (!ip || ip->row < 0 || ip->row >= static_cast<int>(arrOverdueShow.size())) return;
    auto r = arrOverdueShow[static_cast<size_t>(ip->row)];
    if (r) {
        // Stored only: the cloud and the notification are left as they are.
        r->status = -1;
        if (auto store = ZVDBUtil::sharedSingleton()) ZVDBUtil_LiveRemind::saveLiveRemindInfo(*store, r);
    }
    // The array shrinks first because numberOfRows reads it, and the table's count has to agree
    // with the deletion.
    arrOverdueShow.erase(arrOverdueShow.begin() + ip->row);
    tvOverDue->deleteRows({*ip}, ui::TableView::RowAnimation::Fade);
    overdueCountHtml =
        getStrHtmlForResultLabWithCategoryName(ui::localized("过期"), static_cast<long long>(arrOverdueShow.size()));
    webOverDueResult->loadHTMLString(overdueCountHtml);
}

// Also called from viewDidLoad and after a swipe, so every page change ends here. Only the overdue
// count is rebuilt, because only that list loses rows; cancelling a booking keeps its row.
void ZVBookingViewController::ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView&, int index) {
    categorySelectedIndex = index;
    if (index == 0) {
        overdueCountHtml = getStrHtmlForResultLabWithCategoryName(ui::localized("过期"),
                                                                  static_cast<long long>(arrOverdueShow.size()));
        webOverDueResult->loadHTMLString(overdueCountHtml);
    }
    scrvTables->setContentOffset(ui::Point(view()->bounds().size.width * index, 0));
}

void ZVBookingViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    // The tables share this delegate, so their own vertical scrolling arrives here too and must
    // not change the page.
    if (&scrollView != scrvTables.get()) return;
    double w = view()->bounds().size.width;
    if (w <= 0) return;
    // With a width of 320, an offset of 320 gives page 1 and anything below it page 0. The width
    // check above prevents a division by zero.
    int page = static_cast<int>(scrollView.contentOffset().x / w);
    viewCategory->setNameButtonSelectWithIndex(page);
    categorySelectedIndex = page;
    // Redrawing the visible overdue rows runs cellForRow again, which checks the timeshift window
    // against the current time and retries look-ups that found nothing.
    if (page == 0) reloadVisibleCellsInLiveTable(tvOverDue);
    ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*viewCategory, page);
}
