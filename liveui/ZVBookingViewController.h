#pragma once
// The user's programme bookings: past ones (with time-shift or catch-up play
// while they can still be watched) and upcoming ones (unbook, book again),
// two pages under a tab strip.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVTopScrollSwitchView.h"
#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "liveui/ZVBookingCell.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "shell/ZVLogoAndRemoteViewController.h"
#include "store/ZVLiveRemindInfo.h"

class ZVBookingViewController : public ZVLogoAndRemoteViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ZVTopScrollSwitchDelegate {
public:
    static constexpr int kOverdueTag = 1000;
    static constexpr int kBookingTag = 1002;

    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void backAction();
    void onHitBookingButton(ui::Button& button);
    void onHitPlayButton(ui::Button& button);
    static std::optional<double> getDateFormMilisecondString(const std::optional<std::string>& text);
    static std::vector<ZVLiveRemindInfoPtr> getOverdueListInPlaybackDays(const std::vector<ZVLiveRemindInfoPtr>& list);
    void getLiveInfoAndEpgWithOverdueRemindInfo(const ZVLiveRemindInfoPtr& info);
    void getFullEpgInfoWithOverdueRemindInfo(const ZVLiveRemindInfoPtr& info);
    void setOverdueCellTimeshiftButtonShow(const ZVLiveInfoPtr& channel);
    void setOverdueCellPlaybackButtonShow(const ZVEpgPtr& epg);
    void reloadVisibleCellsInLiveTable(const std::shared_ptr<ui::TableView>& table);
    // Drops the past row under a long press from the list and the store; the
    // screen attaches no recogniser for it itself.
    void cellLongPress(ui::GestureRecognizer& recognizer);
    static std::string getStrHtmlForResultLabWithCategoryName(const std::string& name, long long count);

    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return cellBookingHeight; }
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip, int index) override;

    // The pager's height: the screen's less the bars and the strip.
    static double pagerHeight(double screenHeight, double foundationVersion);

    std::shared_ptr<ui::ScrollView> scrvTables;
    double viewCategoryHeight = 37;
    std::shared_ptr<ui::TableView> tvBooking, tvOverDue;
    std::vector<ZVLiveRemindInfoPtr> arrBookingShow, arrOverdueShow;
    double cellBookingHeight = 81;
    std::map<std::string, ZVLiveInfoPtr> dicmLiveInfoKeyChannelId;
    std::map<std::string, ZVEpgPtr> dicmEpgInfoKeyProgramId;
    std::map<std::string, std::string> dicmHeadLiveInfoDownload;
    // Keyed by channel and reminder time, so two channels' bookings of the
    // same minute each get their look-up.
    std::map<std::string, std::string> dicmHeadEpgInfoDownload;
    std::shared_ptr<ZVTopScrollSwitchView> viewCategory;
    int categorySelectedIndex = 1;
    std::shared_ptr<ui::View> bookingView, overdueView;
    std::shared_ptr<ui::WebView> webBookingResult, webOverDueResult;
    std::string bookingCountHtml, overdueCountHtml;
    double cellProgramHeight = 100;

private:
    std::shared_ptr<ZVBookingViewController> self();
    void lookUpChannel(const std::string& channelName, std::function<void(ZVLiveInfoPtr)> done);
};
