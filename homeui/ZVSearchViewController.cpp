/*
 * Runs the search tab, where typed text, a spoken phrase or a tapped hot word becomes a keyword
 * and opens a results screen. Typed and spoken text pass through search(), which checks and
 * normalises them, while a hot word is taken as it is; both ways meet in
 * refreshVodResultTableView(), which pushes the results. Hot words and the channel list are
 * fetched on the global queue and stored on the main queue. One object serves two tables, hot
 * words and programme tiles, and tells them apart by address. viewDidLoad() creates the views, and
 * most other methods use them unchecked, so it has to run first.
 */
#include "homeui/ZVSearchViewController.h"

#include <mutex>

#include "foundation/ZVHudNotify.h"
#include "home/ZVSearchUtil.h"
#include "homeui/ZVSearchResultViewController.h"
#include "homeui/ZVSearchVodCategoryHeaderView.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ImageView.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "vod/ZVVodInfoCell.h"

namespace {

// Being local to the function, the mutex is built on first use, so a factory can be set even while
// other static objects are being initialised.
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
// Allocated once and not destroyed, so it can still be used during program exit. Hold
// factoryMutex() while touching the returned reference.
ZVSearchViewController::ResultsFactory& factory() {
    static auto* f = new ZVSearchViewController::ResultsFactory();
    return *f;
}

// Copies the factory under the lock and calls it after releasing it. Calling it inside would
// deadlock if the factory itself called setResultsFactory(), as the mutex is not recursive. With
// no factory set, the regular results screen is built.
std::shared_ptr<ui::ViewController> makeResults(const std::string& keyword,
                                                const std::vector<ZVLiveInfoWithCurrentEpgPtr>& channels) {
    ZVSearchViewController::ResultsFactory make;
    {
        std::lock_guard lock(factoryMutex());
        make = factory();
    }
    if (make) return make(keyword, channels);
    return ui::create<ZVSearchResultViewController>(keyword, channels);
}

std::shared_ptr<ui::ImageView> splitLine(double y, double width) {
    auto line = ui::create<ui::ImageView>(ui::Rect(0, y, width, 1));
    line->setImage(UIImage_ZVThemeManager::ZVimageNamed("common_split_line_deep_horizontal.png"));
    return line;
}

}  // namespace

// Takes effect with the next search; an empty function brings the regular results screen back.
void ZVSearchViewController::setResultsFactory(ResultsFactory f) {
    std::lock_guard lock(factoryMutex());
    factory() = std::move(f);
}

// The observer is registered under this object's address, so the entry has to go before the
// address becomes invalid.
ZVSearchViewController::~ZVSearchViewController() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVSearchViewController::initWithNibName() {
    ZVUIViewController::initWithNibName();
    setTitle(core::localized("搜索"));
    tabBarItem().title = core::localized("搜索");
}

void ZVSearchViewController::viewDidLoad() {
    auto root = view();
    const double W = root->bounds().size.width;
    // The bars are subtracted here, from the screen's height.
    const double H = core::device().screenHeight;
    auto self = std::static_pointer_cast<ZVSearchViewController>(shared_from_this());
    // The closures below are held by views and by the notification center. A strong pointer in
    // them could keep the controller alive for good.
    std::weak_ptr<ZVSearchViewController> weak = self;

    // On a 480-point-high screen this gives 480 - 41 - 44 - 48 = 347; the hot-word table below is
    // 20 shorter, 327.
    tvVodSearchResult_ = ui::create<ui::TableView>(ui::Rect(0, 41, W, H - 41 - 44 - 48));
    tvVodSearchResult_->separatorStyle = 0;
    tvVodSearchResult_->setDataSource(self);
    tvVodSearchResult_->setDelegate(self);
    root->addSubview(tvVodSearchResult_);
    root->addSubview(splitLine(41, W));
    tvHotWords_ = ui::create<ui::TableView>(ui::Rect(0, 41, W, H - 41 - 44 - 48 - 20));
    tvHotWords_->separatorStyle = 0;
    // The hot-word table is handed to the base class before its viewDidLoad() runs and is not
    // added to the root view here. Keep this order.
    setVTableView(tvHotWords_);
    ZVUIViewController::viewDidLoad();
    tvHotWords_->setDataSource(self);
    tvHotWords_->setDelegate(self);

    viewSearchPannel_ = ui::create<ui::View>(ui::Rect(0, 0, W, 41));
    root->addSubview(viewSearchPannel_);
    // Centred in the panel: at a width of 320 it starts at x = 10, and 4.5 down. Dividing by 2.0
    // keeps the half point that integer division would drop.
    imgvSearch_ = ui::create<ui::View>(ui::Rect((W - 300) / 2, (41 - 32) / 2.0, 300, 32));
    imgvSearch_->setBackgroundColor(ui::Color::whiteColor());
    imgvSearch_->setCornerRadius(5);
    imgvSearch_->setMasksToBounds(true);
    imgvSearch_->setUserInteractionEnabled(true);
    viewSearchPannel_->addSubview(imgvSearch_);
    btSearch_ = ui::create<ui::Button>(ui::Rect(0, 0, 32, 32));
    btSearch_->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitSearchButton();
        },
        ui::TouchUpInside);
    imgvSearch_->addSubview(btSearch_);
    btVoice_ = ui::create<ui::Button>(ui::Rect(268, 0, 32, 32));
    btVoice_->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitVoiceButton();
        },
        ui::TouchUpInside);
    imgvSearch_->addSubview(btVoice_);
    // Fills the space between the two buttons: 32 + 236 + 32 = 300, the width of the box.
    tfSearchWord_ = ui::create<ui::TextField>(ui::Rect(32, 0, 236, 32));
    tfSearchWord_->setBackgroundColor(ui::Color::clear());
    tfSearchWord_->clearButtonMode = ui::ViewMode::Always;
    tfSearchWord_->contentVerticalAlignment = ui::VerticalAlignment::Center;
    tfSearchWord_->traits.returnKeyType = ui::ReturnKeyType::Search;
    tfSearchWord_->delegate = std::static_pointer_cast<ui::TextFieldDelegate>(self);
    imgvSearch_->addSubview(tfSearchWord_);

    // An invisible cover over the list that turns a tap into closing the keyboard. It starts
    // hidden, since otherwise it would catch taps meant for the hot words.
    contHideKeyboad_ = ui::create<ui::Control>(ui::Rect(0, 39, W, H - 41 - 44 - 48));
    contHideKeyboad_->setHidden(true);
    contHideKeyboad_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->hideKeyboard();
    }));
    root->addSubview(contHideKeyboad_);

    // Spoken words arrive as a notification. Without a result list in it, an empty array is passed
    // on, which voiceGetWordsResultList() ignores.
    core::NotificationCenter::defaultCenter().addObserver(
        this, kVoiceNotification, [weak](const core::Notification& note) {
            auto s = weak.lock();
            if (!s) return;
            const core::Json* list = core::infoGet<core::Json>(note.userInfo, kVoiceResultKey);
            s->voiceGetWordsResultList(list ? *list : core::Json::array());
        });
    // Has to follow the creation of the views, whose pointers it uses without checking.
    setCurControllerImageAndColor();
    getChannelListAll();
}

void ZVSearchViewController::viewWillAppear(bool animated) {
    ZVUIViewController::viewWillAppear(animated);
    // Asks on each appearance, which serves as the retry when an earlier fetch brought nothing.
    refreshHotWordsTableView();
}

void ZVSearchViewController::refreshThemeElement() {
    ZVUIViewController::refreshThemeElement();
    // The theme can change before the view is loaded; a missing hot-word table is the sign of
    // that, and there is nothing to colour yet.
    if (!tvHotWords_) return;
    setCurControllerImageAndColor();
    // Drops whatever is pushed above the root, open results included, without animation.
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    tvHotWords_->reloadData();
}

void ZVSearchViewController::setCurControllerImageAndColor() {
    viewSearchPannel_->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_2"));
    imgvSearch_->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_9"));
    btVoice_->setImage(UIImage_ZVThemeManager::ZVimageNamed("search_icon_mike.png"));
    btSearch_->setImage(UIImage_ZVThemeManager::ZVimageNamed("search_icon_search.png"));
    tvHotWords_->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
    tvVodSearchResult_->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
}

// Loads the channels that are later handed to the results screen. A null or empty answer leaves
// the held list alone; a search made before the answer arrives passes on an empty one.
void ZVSearchViewController::getChannelListAll() {
    std::weak_ptr<ZVSearchViewController> weak = std::static_pointer_cast<ZVSearchViewController>(shared_from_this());
    // The weak pointer is locked on the main queue and not on the worker, so the worker can never
    // hold the last reference and destroy the controller off the main thread.
    core::dispatch::global().async([weak] {
        auto channels = ZVLiveUtil::sharedSingleton().getLiveInfoWithCurrentEpg("0", 0, 1000, "", "", 2);
        core::dispatch::main().async([weak, channels = std::move(channels)] {
            auto self = weak.lock();
            if (self && channels && !channels->empty()) self->arrLiveInfoAndEpgAll_ = *channels;
        });
    });
}

void ZVSearchViewController::refreshHotWordsTableView() {
    // Asks just once at a time, and not at all once words are held. Both fields are read and
    // written on the main thread, so they need no lock.
    if (!arrHotWordsForShow_.empty() || hotWordsLoading_) return;
    hotWordsLoading_ = true;
    std::weak_ptr<ZVSearchViewController> weak = std::static_pointer_cast<ZVSearchViewController>(shared_from_this());
    core::dispatch::global().async([weak] {
        auto words = ZVSearchUtil::sharedSingleton().getHotSearchInfo(20);
        core::dispatch::main().async([weak, words = std::move(words)] {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before the check for an empty answer. After it, a failed fetch would leave
            // the flag set and block later attempts.
            self->hotWordsLoading_ = false;
            if (!words || words->empty()) return;
            self->arrHotWordsForShow_ = *words;
            self->tvHotWords_->reloadData();
            self->tfSearchWord_->setPlaceholder(core::localized(kPlaceholder));
        });
    });
}

// Empty text brings back the hot words. Text that is too long shows a notice and leaves the
// keyboard up for correcting it. Otherwise the text is trimmed and put in upper case, so " abc "
// searches for "ABC"; blanks alone trim to nothing and just close the keyboard.
void ZVSearchViewController::search(const std::string& text) {
    if (text.empty()) {
        tvHotWords_->setHidden(false);
        hideKeyboard();
        return;
    }
    // Counts UTF-16 units before trimming: surrounding blanks count, and a character outside the
    // basic plane, such as most emoji, counts as two.
    if (core::text::utf16Length(text) > kMaxKeywordLength) {
        ZVHudNotify::sharedSingleton()->showStrMesgInTimes(core::localized(kTooLong), 1.5);
        return;
    }
    const std::string keyword = core::text::toUpperUnicode(core::text::trimUnicode(text));
    if (!keyword.empty()) {
        keyWordInUse_ = keyword;
        refreshVodResultTableView();
    }
    hideKeyboard();
}

void ZVSearchViewController::onHitSearchButton() { search(tfSearchWord_->text()); }

void ZVSearchViewController::onHitVoiceButton() { ZVScreens::open().voicePanel(); }

// Takes the first key of the first object as the spoken text and ignores its value and any further
// entries. A result of another shape is dropped without a message.
void ZVSearchViewController::voiceGetWordsResultList(const core::Json& results) {
    if (!results.is_array() || results.empty()) return;
    const core::Json& first = results.front();
    if (!first.is_object() || first.empty()) return;
    std::string text = first.begin().key();
    // Full stops and spaces go wherever they stand, so "新 闻。" becomes "新闻". If nothing is left,
    // search() treats it as empty text.
    text = core::text::replaceAllLiteral(text, "。", "");
    text = core::text::replaceAllLiteral(text, " ", "");
    tfSearchWord_->setText(text);
    search(text);
}

// Reloads no table: it builds a results screen for the current keyword with the channels known so
// far and pushes it. Without a navigation controller the new screen is simply released.
void ZVSearchViewController::refreshVodResultTableView() {
    if (keyWordInUse_.empty()) return;
    auto results = makeResults(keyWordInUse_, arrLiveInfoAndEpgAll_);
    if (auto nav = navigationController()) nav->pushViewController(results, true);
}

void ZVSearchViewController::hideKeyboard() {
    if (tfSearchWord_->isEditing()) tfSearchWord_->resignFirstResponder();
    // Done even when the field is not being edited, so the cover cannot stay behind and block the
    // list.
    contHideKeyboad_->setHidden(true);
}

int ZVSearchViewController::numberOfRows(ui::TableView& table, int) {
    if (&table == tvHotWords_.get()) return static_cast<int>(arrHotWordsForShow_.size());
    return static_cast<int>(arrVodCellArrays_.size());
}

ui::TableViewCellPtr ZVSearchViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (&table != tvHotWords_.get()) {
        // Programme cells are built anew for each request, while hot-word cells further down are
        // reused.
        auto cell = ui::create<ZVVodInfoCell>();
        const auto row = static_cast<size_t>(indexPath.row);
        if (row < arrVodCellArrays_.size()) cell->refreshCellWithVodInfoList(arrVodCellArrays_[row]);
        auto self = std::static_pointer_cast<ZVSearchViewController>(shared_from_this());
        // Shares ownership with the controller but points at its vodInfoCellDelegate part, so the
        // cell sees just that interface.
        cell->delegateVodInfoCell = std::shared_ptr<vodInfoCellDelegate>(self, static_cast<vodInfoCellDelegate*>(this));
        return cell;
    }
    auto cell = table.dequeueReusableCell("hotWordsCellIdentifier");
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, "hotWordsCellIdentifier");
        // Added when the cell is created and not on reuse, so lines do not pile up. It sits on the
        // last point of the row's height.
        auto line = splitLine(kHotWordCellHeight - 1, table.bounds().size.width);
        cell->contentView()->addSubview(line);
    }
    const auto row = static_cast<size_t>(indexPath.row);
    // A row past the end of the list gets an empty label instead of reading outside the vector.
    cell->textLabel()->setText(row < arrHotWordsForShow_.size() ? arrHotWordsForShow_[row]->keyword : "");
    cell->textLabel()->setFont(ui::Font::systemFont(16));
    // Colours are set on reused cells too, so the reload in refreshThemeElement() is enough to
    // repaint the list.
    cell->textLabel()->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_1"));
    cell->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
    auto selected = ui::create<ui::View>();
    selected->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_2"));
    cell->setSelectedBackgroundView(selected);
    return cell;
}

std::optional<double> ZVSearchViewController::heightForRow(ui::TableView& table, ui::IndexPath) {
    if (&table == tvHotWords_.get()) return kHotWordCellHeight;
    return 186.0;
}

std::optional<double> ZVSearchViewController::heightForHeader(ui::TableView& table, int) {
    if (&table == tvHotWords_.get()) return std::nullopt;
    return kViewCategoryHeight;
}

std::shared_ptr<ui::View> ZVSearchViewController::viewForHeader(ui::TableView& table, int) {
    if (&table == tvHotWords_.get()) return nullptr;
    // Built on first request and then kept, so later reloads get the same header view back.
    if (!viewVodCategory_)
        viewVodCategory_ = ZVSearchVodCategoryHeaderView::initWithVodCategoryList(nullptr, view()->bounds().size.width,
                                                                                  kViewCategoryHeight);
    return viewVodCategory_;
}

// Filters all programmes by category and cuts them into rows of tiles. A null category or subId
// "0" lets all through; a programme without a column matches just an empty subId. If a row held
// three tiles, seven matches would give rows of 3, 3 and 1.
void ZVSearchViewController::onHitCategoryListViewButton(const ZVSearchCategoryPtr& category) {
    arrVodCellArrays_.clear();
    std::vector<ZVVodInfoPtr> row;
    for (const auto& program : arrVodResultAll_) {
        if (!program) continue;
        if (category && category->subId != "0" && program->columnID.value_or("") != category->subId) continue;
        row.push_back(program);
        // A moved-from vector is valid but its contents are unspecified, so it is cleared before
        // the next row is collected.
        if (row.size() == ZVVodInfoCell::kTilesPerRow) arrVodCellArrays_.push_back(std::move(row)), row.clear();
    }
    // Keeps the last, partly filled row.
    if (!row.empty()) arrVodCellArrays_.push_back(std::move(row));
    tvVodSearchResult_->reloadData();
}

void ZVSearchViewController::onHitVodInfoInCell(const ZVVodInfoPtr& program) {
    if (!program) return;
    auto detail = ZVScreens::open().vodDetail("", program, true);
    if (auto nav = navigationController(); nav && detail) nav->pushViewController(detail, true);
}

void ZVSearchViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    if (&table != tvHotWords_.get()) return;
    const auto row = static_cast<size_t>(indexPath.row);
    if (row >= arrHotWordsForShow_.size()) return;
    // The word is used exactly as delivered, without the trimming, upper-casing and length check
    // of search().
    keyWordInUse_ = arrHotWordsForShow_[row]->keyword;
    tfSearchWord_->setText(keyWordInUse_);
    refreshVodResultTableView();
}

// Raises the cover as typing begins, so a tap on the list closes the keyboard instead of picking a
// word. hideKeyboard() and textFieldShouldEndEditing() lower it again.
bool ZVSearchViewController::textFieldShouldBeginEditing(ui::TextField&) {
    contHideKeyboad_->setHidden(false);
    return true;
}

bool ZVSearchViewController::textFieldShouldEndEditing(ui::TextField&) {
    contHideKeyboad_->setHidden(true);
    return true;
}

// Returning true lets the field empty itself; the hot words are shown again without waiting for a
// new search.
bool ZVSearchViewController::textFieldShouldClear(ui::TextField&) {
    tvHotWords_->setHidden(false);
    return true;
}

bool ZVSearchViewController::textFieldShouldReturn(ui::TextField&) {
    onHitSearchButton();
    return true;
}
