#pragma once
// The search tab's root: a search box (voice, text, search) over the hot
// words the portal suggests. A typed, spoken or tapped keyword opens a
// results screen on the tab's stack, handed the channels with their current
// programmes that the screen fetched when it loaded.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "home/ZVSearchModels.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "shell/ZVUIViewController.h"
#include "vod/ZVVodInfoCell.h"

class ZVSearchViewController : public ZVUIViewController, public ui::TextFieldDelegate, public vodInfoCellDelegate {
public:
    static constexpr double kHotWordCellHeight = 47;
    static constexpr double kViewCategoryHeight = 37;
    static constexpr size_t kMaxKeywordLength = 20;
    static constexpr const char* kTooLong = "您搜索的内容过长";
    static constexpr const char* kPlaceholder = "试试点击下面的热词吧";
    static constexpr const char* kVoiceNotification = "noti_voice_result_get";
    static constexpr const char* kVoiceResultKey = "voice_result_list";

    // The results screen for a keyword; tests put a stand-in in its place.
    using ResultsFactory = std::function<std::shared_ptr<ui::ViewController>(
        const std::string& keyword, const std::vector<ZVLiveInfoWithCurrentEpgPtr>& channels)>;
    static void setResultsFactory(ResultsFactory factory);

    ZVSearchViewController() = default;
    ~ZVSearchViewController() override;
    void initWithNibName() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void refreshThemeElement() override;

    void getChannelListAll();
    void refreshHotWordsTableView();
    void onHitSearchButton();
    void onHitVoiceButton();
    // The voice service's result maps, each keyed by recognised text.
    void voiceGetWordsResultList(const core::Json& results);
    void refreshVodResultTableView();
    void hideKeyboard();
    void setCurControllerImageAndColor();

    // ---- tables and text field ----
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
    bool textFieldShouldBeginEditing(ui::TextField&) override;
    bool textFieldShouldEndEditing(ui::TextField&) override;
    bool textFieldShouldClear(ui::TextField&) override;
    bool textFieldShouldReturn(ui::TextField&) override;

    // ---- the programme table (no search of this screen fills it) ----
    void setArrVodResultAll(std::vector<ZVVodInfoPtr> programs) { arrVodResultAll_ = std::move(programs); }
    const std::vector<std::vector<ZVVodInfoPtr>>& arrVodCellArrays() const { return arrVodCellArrays_; }
    // The programmes of one category (all for none or subId "0"), in rows of three.
    void onHitCategoryListViewButton(const ZVSearchCategoryPtr& category);
    void onHitVodInfoInCell(const ZVVodInfoPtr& program) override;
    std::shared_ptr<ui::View> viewVodCategory() const { return viewVodCategory_; }

    const std::vector<ZVKeywordPtr>& arrHotWordsForShow() const { return arrHotWordsForShow_; }
    const std::vector<ZVLiveInfoWithCurrentEpgPtr>& arrLiveInfoAndEpgAll() const { return arrLiveInfoAndEpgAll_; }
    const std::string& keyWordInUse() const { return keyWordInUse_; }
    std::shared_ptr<ui::View> viewSearchPannel() const { return viewSearchPannel_; }
    std::shared_ptr<ui::View> imgvSearch() const { return imgvSearch_; }
    std::shared_ptr<ui::Button> btVoice() const { return btVoice_; }
    std::shared_ptr<ui::Button> btSearch() const { return btSearch_; }
    std::shared_ptr<ui::TextField> tfSearchWord() const { return tfSearchWord_; }
    std::shared_ptr<ui::TableView> tvHotWords() const { return tvHotWords_; }
    std::shared_ptr<ui::TableView> tvVodSearchResult() const { return tvVodSearchResult_; }
    std::shared_ptr<ui::Control> contHideKeyboad() const { return contHideKeyboad_; }

private:
    void search(const std::string& text);

    std::vector<ZVKeywordPtr> arrHotWordsForShow_;
    std::vector<ZVLiveInfoWithCurrentEpgPtr> arrLiveInfoAndEpgAll_;
    std::string keyWordInUse_;
    std::vector<ZVVodInfoPtr> arrVodResultAll_;
    std::vector<std::vector<ZVVodInfoPtr>> arrVodCellArrays_;
    std::shared_ptr<ui::View> viewSearchPannel_, imgvSearch_;
    std::shared_ptr<ui::Button> btVoice_, btSearch_;
    std::shared_ptr<ui::TextField> tfSearchWord_;
    std::shared_ptr<ui::TableView> tvHotWords_, tvVodSearchResult_;
    std::shared_ptr<ui::Control> contHideKeyboad_;
    std::shared_ptr<ui::View> viewVodCategory_;
    bool hotWordsLoading_ = false;
};
