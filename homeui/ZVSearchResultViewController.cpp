/*
 * Shows what one keyword finds on three side-by-side pages: live channels, programmes on demand
 * and partner web sites. A tap on the main strip or a swipe chooses a page, and the programme and
 * site pages are searched when first reached. Requests run on the global queue and return to the
 * main queue with a weak reference, so a reply for a closed screen changes nothing. A channel
 * header unfolds into programme rows whose buttons ask the screen to play, replay or book, using
 * the channel list given at construction. One object serves both tables, so the table callbacks
 * first check which table is asking.
 */
#include "homeui/ZVSearchResultViewController.h"

#include <cmath>

#include "foundation/ZVBackButton.h"
#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVHudNotify.h"
#include "foundation/ZVImageUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "home/ZVSearchUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Text.h"
#include "platform/ui/Font.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "vod/ZVVodUtil.h"

namespace {

ui::Color themeColor(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }

// Callers pass the height minus 1 as y, which keeps the one-point line inside its row or banner
// instead of under it.
std::shared_ptr<ui::ImageView> bottomLine(double y, double width, const char* image) {
    auto line = ui::create<ui::ImageView>(ui::Rect(0, y, width, 1));
    line->setImage(UIImage_ZVThemeManager::ZVimageNamed(image));
    return line;
}

std::shared_ptr<ui::Label> label(ui::Rect frame, double fontSize, const char* color) {
    auto l = ui::create<ui::Label>(frame);
    l->setFont(ui::Font::systemFont(fontSize));
    l->setTextColor(themeColor(color));
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

// Apostrophes become a numeric reference, because the named one is not part of older HTML.
std::string htmlEscape(const std::string& text) { return core::text::markupEscape(text, "&#39;"); }

// A strip may come without one of these views, so both are checked before they are coloured.
void colourStrip(ZVTopScrollSwitchView& strip) {
    if (strip.imgvBgAll) strip.imgvBgAll->setBackgroundColor(themeColor("bgcolor_7"));
    if (strip.imgvSelected) strip.imgvSelected->setBackgroundColor(themeColor("textcolor_8"));
}

}  // namespace

// ---------------------------------------------------------------- programme row

void ZVSearchLiveEpgCell::init() {
    ui::TableViewCell::init();
    setFrame(ui::Rect(0, 0, rowWidth_, kHeight));
    contentView()->setBackgroundColor(themeColor("bgcolor_2"));
    contentView()->addSubview(bottomLine(kHeight - 1, rowWidth_, "common_split_line_deep_horizontal.png"));
    // The two lines of text are 20 high and meet at the middle: the name covers mid - 20 to mid
    // and the time mid to mid + 20. The 85 taken off the width leaves room for the button on the
    // right.
    const double mid = kHeight / 2;
    labEpgName = label(ui::Rect(10, mid - 10 - 10, rowWidth_ - 85, 20), 16, "textcolor_1");
    labEpgStartTime = label(ui::Rect(10, mid + 10 - 10, rowWidth_ - 85, 20), 12, "textcolor_4");
    contentView()->addSubview(labEpgName);
    contentView()->addSubview(labEpgStartTime);
    // Builds the three buttons on the same spot at the right edge, all hidden; refreshWithEpg
    // shows what fits the time. The member pointer ties each button to its own handler.
    auto makeButton = [this](const char* title, const char* color, void (ZVSearchLiveEpgCell::*hit)()) {
        auto b = ui::create<ui::Button>(ui::Rect(rowWidth_ - kButtonWidth, 0, kButtonWidth, kHeight));
        b->setTitle(core::localized(title), ui::StateNormal);
        b->setTitleColor(themeColor(color), ui::StateNormal);
        b->titleLabel()->setFont(ui::Font::systemFont(13));
        b->setHidden(true);
        b->addTarget(
            this, [this, hit](ui::Control&) { (this->*hit)(); }, ui::TouchUpInside);
        contentView()->addSubview(b);
        return b;
    };
    btPlaying = makeButton("正在播放", "color_bg_txt_5", &ZVSearchLiveEpgCell::onHitPlayingButton);
    btPlayback = makeButton("回看", "color_bg_txt_1", &ZVSearchLiveEpgCell::onHitPlaybackButton);
    btBooking = makeButton("预订", "color_button_txt_1", &ZVSearchLiveEpgCell::onHitBookingButton);
    // The selected state stands for "already booked". Title and colour follow from it, and the
    // screen reads the same flag to decide between booking and cancelling.
    btBooking->setTitle(core::localized("取消预订"), ui::StateSelected);
    btBooking->setTitleColor(themeColor("color_button_txt_2"), ui::StateSelected);
}

// Returns the replay address, or an empty string, which refreshWithEpg takes to mean that no
// replay is offered. Both times must be readable and the programme over: with an end at 21:00:00
// nothing is offered at that very second, only after it.
std::string ZVSearchLiveEpgCell::playbackUrlFor(const ZVSearchLiveDetail& epg, double now) {
    const auto start = ZVTimeUtil::fullDateForTimeString(epg.startTime);
    const auto end = ZVTimeUtil::fullDateForTimeString(epg.endTime);
    if (!start || !end || !(now > *end)) return {};
    const auto chosen = ZVCommonUtil::getUrlWithStrBitrite(epg.historyUrl, std::nullopt, nullptr);
    // The chosen value is JSON and need not be a string, so its type is checked before get, which
    // would throw on another type.
    if (!chosen || !chosen->is_string()) return {};
    const std::string url = chosen->get<std::string>();
    // The length check protects the subtraction below: size() is unsigned, and size() - 18 would
    // wrap round for a shorter address.
    if (url.empty() || url.find("http") == std::string::npos || url.size() < 18) return {};
    // Reads 14 characters starting 18 from the end, so the last four are left out. In an address
    // of 40 characters these are positions 22 to 35, counted from 0.
    const auto embedded = ZVTimeUtil::fullDateForTimeString(std::string_view(url).substr(url.size() - 18, 14));
    // The time found in the address may not be later than the programme's start: for a start at
    // 20:00 an embedded 20:00 passes and 20:05 gives no address.
    if (!embedded || *embedded > *start) return {};
    return url;
}

// Hides all three buttons and then shows them by time. For a programme from 20:00 to 21:00, 19:30
// offers booking, 20:30 playing, and 21:30 the replay if playbackUrlFor yields an address. A null
// programme leaves the buttons hidden and the texts as they were.
void ZVSearchLiveEpgCell::refreshWithEpg(const ZVSearchLiveDetailPtr& epg, double now, bool booked) {
    curEpgCoke = epg;
    btPlaying->setHidden(true);
    btPlayback->setHidden(true);
    btBooking->setHidden(true);
    if (!epg) return;
    labEpgName->setText(epg->programName);
    const auto start = ZVTimeUtil::fullDateForTimeString(epg->startTime);
    // Times that cannot be read come back empty: the label then shows just its prefix, and the
    // buttons that depend on the missing time stay hidden.
    const auto end = ZVTimeUtil::fullDateForTimeString(epg->endTime);
    labEpgStartTime->setText(core::localized("播出时间：") +
                             (start ? ZVTimeUtil::dateFormatToStringWithWeek(*start) : ""));
    if (!playbackUrlFor(*epg, now).empty()) btPlayback->setHidden(false);
    if (start && end && *start <= now && now <= *end) btPlaying->setHidden(false);
    if (start && now <= *start) {
        btBooking->setHidden(false);
        btBooking->setSelected(booked);
    }
}

// The delegate is held weakly, so a tap that comes after the screen is gone finds nothing to call
// and is dropped.
void ZVSearchLiveEpgCell::onHitPlayingButton() {
    if (auto d = delegateSearchEpgCell.lock()) d->onHitPlayingButtonInCell(curEpgCoke);
}
void ZVSearchLiveEpgCell::onHitPlaybackButton() {
    if (auto d = delegateSearchEpgCell.lock()) d->onHitPlaybackButtonInCell(curEpgCoke);
}
// Hands over the button as well, because the screen sets its selected state once the outcome of
// the booking is known.
void ZVSearchLiveEpgCell::onHitBookingButton() {
    if (auto d = delegateSearchEpgCell.lock()) d->onHitBookingButtonInCell(curEpgCoke, *btBooking);
}

// ---------------------------------------------------------------- programme hit row

ZVSearchVodCell::~ZVSearchVodCell() { ZVImageUtil::sharedSingleton()->removeDelegate(this); }

void ZVSearchVodCell::init() {
    ui::TableViewCell::init();
    const double h = cellHeight;
    const double W = core::device().screenWidth;
    setFrame(ui::Rect(0, 0, W, h));
    contentView()->setBackgroundColor(themeColor("color_bg_2"));
    selectionStyle = SelectionStyle::None;
    auto selected = ui::create<ui::View>();
    selected->setBackgroundColor(themeColor("color_bg_1"));
    setSelectedBackgroundView(selected);
    contentView()->addSubview(bottomLine(h - 1, W, "live_line_leftright_1.png"));
    // The poster keeps a ratio of 2 to 3: a row height of 100 leaves 84 of height and 56 of width.
    // The image inside is one point smaller on each side, so the white frame shows as a border.
    const double frameW = (h - 16) * 2 / 3;
    viewPosterFrame = ui::create<ui::View>(ui::Rect(16, 8, frameW, h - 16));
    viewPosterFrame->setBackgroundColor(ui::Color::whiteColor());
    contentView()->addSubview(viewPosterFrame);
    imgvVodIcon = ui::create<ui::ImageView>(ui::Rect(1, 1, frameW - 2, h - 18));
    imgvVodIcon->setBackgroundColor(themeColor("color_bg_1"));
    viewPosterFrame->addSubview(imgvVodIcon);
    // With the 56-wide poster starting at 16 this puts the texts at 91, a gap of 19.
    const double x = frameW + 35;
    labVodName = label(ui::Rect(x, 8, 180, 22), 17, "color_bg_txt_1");
    // The three small lines are placed from the bottom up in steps of 19: at a height of 100, type
    // at 78, actors at 59 and director at 40.
    labType = label(ui::Rect(x, h - 22, 180, 11), 12, "color_bg_txt_3");
    labActor = label(ui::Rect(x, h - 22 - 19, 180, 11), 12, "color_bg_txt_3");
    labDirector = label(ui::Rect(x, h - 22 - 38, 180, 11), 12, "color_bg_txt_3");
    for (const auto& l : {labVodName, labDirector, labActor, labType}) contentView()->addSubview(l);
}

void ZVSearchVodCell::refreshWithProgram(const ZVVodInfo& program) {
    setImageWithVodImageUrl(program.imageUrl.value_or(""));
    labVodName->setText(program.programName.value_or(""));
    labDirector->setText(core::localized("导演：") + program.director.value_or(""));
    labActor->setText(core::localized("主演：") + program.actors.value_or(""));
    labType->setText(core::localized("类型：") + program.categoryName.value_or(""));
}

// Shows the picture at once if the loader has it, otherwise a default poster until
// didDownLoadImage brings it. The address is stored first, because that callback compares against
// it.
void ZVSearchVodCell::setImageWithVodImageUrl(const std::string& url) {
    curImageUrl = url;
    auto loader = ZVImageUtil::sharedSingleton();
    // Registers before asking, so a download that ends early still finds its listener. If the
    // picture is already there, the registration is withdrawn again; otherwise it lasts until the
    // destructor.
    loader->addDelegate(std::static_pointer_cast<ZVSearchVodCell>(shared_from_this()), core::dispatch::main());
    if (auto image = loader->getImageByUrl(url, true)) {
        imgvVodIcon->setImage(image);
        loader->removeDelegate(this);
    } else {
        imgvVodIcon->setImage(UIImage_ZVThemeManager::ZVimageNamed("common_default_vod_poster.png"));
    }
}

// Accepts the picture only for the address the cell shows now; a late answer for an earlier
// address, or one without a picture, leaves the image alone.
void ZVSearchVodCell::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    if (url != curImageUrl || !image) return;
    imgvVodIcon->setImage(image);
}

// ---------------------------------------------------------------- the screen

ZVSearchResultViewController::ZVSearchResultViewController(std::string keyword,
                                                           std::vector<ZVLiveInfoWithCurrentEpgPtr> liveWithEpgList)
    : searchKeyWords_(std::move(keyword)), arrChannelWithEpg_(std::move(liveWithEpgList)) {}

// Withdraws the registrations that viewForHeader makes with the shared loader.
ZVSearchResultViewController::~ZVSearchResultViewController() { ZVImageUtil::sharedSingleton()->removeDelegate(this); }

// Gives the typed owner pointer from which background work takes its weak reference and the
// delegates take shared ownership.
std::shared_ptr<ZVSearchResultViewController> ZVSearchResultViewController::self() {
    return std::static_pointer_cast<ZVSearchResultViewController>(sharedController());
}

void ZVSearchResultViewController::initWithNibName() {
    ZVLogoAndRemoteViewController::initWithNibName();
    // Both heights must be set before viewDidLoad, which derives the banners from them: a third of
    // 100, about 33.3.
    cellProgramHeight_ = 100;
    viewVodCategoryHeight_ = 34;
    auto title = ui::create<ui::Label>(ui::Rect(0, 0, 200, 44));
    title->setText(searchKeyWords_);
    title->setFont(ui::Font::boldSystemFont(18));
    title->setTextColor(themeColor("textcolor_1"));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setBackgroundColor(ui::Color::clear());
    navigationItem().setTitleView(title);
    setTitle(searchKeyWords_);
}

// Builds a result banner at x = 0 and hands its web view back through web, which must not be null.
// Banners for other pages are moved by the caller afterwards. Scrolling is switched off because
// the web view is exactly one banner high.
std::shared_ptr<ui::View> ZVSearchResultViewController::makeBanner(double y, double width,
                                                                   std::shared_ptr<ui::WebView>* web) {
    const double h = cellProgramHeight_ / 3;
    auto banner = ui::create<ui::View>(ui::Rect(0, y, width, h));
    banner->setBackgroundColor(themeColor("bgcolor_1"));
    banner->addSubview(bottomLine(h - 1, width, "common_split_line_deep_horizontal.png"));
    *web = ui::create<ui::WebView>(ui::Rect(10, 0, width - 20, h));
    (*web)->setBackgroundColor(ui::Color::clear());
    (*web)->setOpaque(false);
    (*web)->scrollView()->setScrollEnabled(false);
    banner->addSubview(*web);
    return banner;
}

// Builds all three pages at once inside one paging scroll view of three screen widths; the data
// come later. The last step opens the live page and with it starts the first search.
void ZVSearchResultViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    auto root = view();
    auto me = self();
    std::weak_ptr<ZVSearchResultViewController> weak = me;
    const double W = root->bounds().size.width;
    // The bars are subtracted here, from the screen's height.
    const double H = core::device().screenHeight;
    // What remains for a page after the main strip and the fixed bars: on a screen 568 high that
    // is 456 minus the strip's height.
    const double S = H - kMainStripHeight - 48 - 44 - 20;
    const double bannerH = cellProgramHeight_ / 3;

    installBackButton(*this);

    // Shares ownership with me while pointing at one particular base of this object, so a weak
    // copy expires together with the screen. The table and loader delegates are made the same way.
    std::shared_ptr<ZVTopScrollSwitchDelegate> asStripDelegate(me, static_cast<ZVTopScrollSwitchDelegate*>(this));
    mainStrip_ = ZVTopScrollSwitchView::initTopSwithWithTitleList(
        std::vector<std::string>{core::localized("直播"), core::localized("点播"), core::localized("网站视频")}, W,
        kMainStripHeight, asStripDelegate);
    colourStrip(*mainStrip_);
    root->addSubview(mainStrip_);

    scrvSearchResult_ = ui::create<ui::ScrollView>(ui::Rect(0, kMainStripHeight, W, S));
    scrvSearchResult_->pagingEnabled = true;
    scrvSearchResult_->showsHorizontalScrollIndicator = false;
    scrvSearchResult_->showsVerticalScrollIndicator = false;
    scrvSearchResult_->setContentSize(ui::Size(3 * W, S));
    // The pointer goes through the TableViewDelegate base, which converts to the scroll delegate.
    // The pager and both tables thus report to the same scroll callbacks, which have to tell them
    // apart.
    scrvSearchResult_->delegate =
        std::shared_ptr<ui::ScrollViewDelegate>(me, static_cast<ui::TableViewDelegate*>(this));
    root->addSubview(scrvSearchResult_);

    std::shared_ptr<ui::TableViewDataSource> asSource(me, static_cast<ui::TableViewDataSource*>(this));
    std::shared_ptr<ui::TableViewDelegate> asDelegate(me, static_cast<ui::TableViewDelegate*>(this));
    auto makeTable = [&](ui::Rect frame) {
        auto t = ui::create<ui::TableView>(frame);
        t->separatorStyle = 0;
        t->showsVerticalScrollIndicator = false;
        t->setBackgroundColor(themeColor("bgcolor_1"));
        t->setDataSource(asSource);
        t->setDelegate(asDelegate);
        return t;
    };

    // Page 0: live.
    auto liveBanner = makeBanner(0, W, &webvChannelResultCount_);
    scrvSearchResult_->addSubview(liveBanner);
    tvSearchChannel_ = makeTable(ui::Rect(0, bannerH, W, S - bannerH));
    scrvSearchResult_->addSubview(tvSearchChannel_);

    // Page 1: programmes.
    vodStrip_ =
        ZVTopScrollSwitchView::initTopSwithWithTitleList(std::nullopt, W, viewVodCategoryHeight_, asStripDelegate);
    // The strip is created without a position, so it is moved onto page 1 here. Its titles are
    // absent until a search result brings the categories.
    vodStrip_->setFrame(ui::Rect(W, 0, W, viewVodCategoryHeight_));
    colourStrip(*vodStrip_);
    scrvSearchResult_->addSubview(vodStrip_);
    auto vodBanner = makeBanner(viewVodCategoryHeight_, W, &webvVodResultCount_);
    // makeBanner places its view at x = 0; this moves it to the second page.
    vodBanner->setFrame(ui::Rect(W, viewVodCategoryHeight_, W, bannerH));
    scrvSearchResult_->addSubview(vodBanner);
    tvSearchProgram_ =
        makeTable(ui::Rect(W, viewVodCategoryHeight_ + bannerH, W, S - bannerH - viewVodCategoryHeight_));
    scrvSearchResult_->addSubview(tvSearchProgram_);
    // Fills the banner with a count of 0, so it is not blank before the first programme search.
    showVodBanner(core::localized("点播"), 0);

    // Page 2: partner sites.
    videoStrip_ =
        ZVTopScrollSwitchView::initTopSwithWithTitleList(std::nullopt, W, viewVodCategoryHeight_, asStripDelegate);
    videoStrip_->setFrame(ui::Rect(2 * W, 0, W, viewVodCategoryHeight_));
    colourStrip(*videoStrip_);
    scrvSearchResult_->addSubview(videoStrip_);
    // Below the strip the page has S minus the strip's height, so the browser's
    // tool bar stays inside the paged area.
    viewSrarchVideo_ = ui::create<ui::View>(ui::Rect(2 * W, viewVodCategoryHeight_, W, S - viewVodCategoryHeight_));
    viewSrarchVideo_->setBackgroundColor(themeColor("bgcolor_1"));
    scrvSearchResult_->addSubview(viewSrarchVideo_);

    onHitLiveButton();
}

// The busy notice is a shared object and would outlast this screen if a search were still running,
// so it is taken down before the pop.
void ZVSearchResultViewController::backAction() {
    ZVHudNotify::sharedSingleton()->hideHudNotify();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ZVSearchResultViewController::showBusy() {
    ZVHudNotify::sharedSingleton()->showStrMesgWithJuHuaInView("", view(), 10);
}

// Scrolls to the page and searches only while no channel is shown. A search that found nothing is
// therefore repeated at the next tap, while an existing result and its unfolded channels stay.
void ZVSearchResultViewController::onHitLiveButton() {
    scrvSearchResult_->setContentOffset(ui::Point(0, 0), true);
    if (!searchKeyWords_.empty() && arrChannelShow_.empty()) getLiveSearchResultWithKeyWords(searchKeyWords_);
}

// Searches again if either list is empty, so a result that had programmes but no categories is
// also asked for anew.
void ZVSearchResultViewController::onHitVodButton() {
    scrvSearchResult_->setContentOffset(ui::Point(scrvSearchResult_->bounds().size.width, 0), true);
    if (arrProgramCategory_.empty() || arrProgramAll_.empty()) getVodSearchResultWithKeyWords(searchKeyWords_);
}

// Both lists are filled together from the sites reply, so either one being empty means that no
// sites have been stored yet.
void ZVSearchResultViewController::onHitVideoButton() {
    scrvSearchResult_->setContentOffset(ui::Point(2 * scrvSearchResult_->bounds().size.width, 0), true);
    if (arrVideoCategory_.empty() || arrVideoShow_.empty()) getVideoSearchResultWithKeyWords(searchKeyWords_);
}

void ZVSearchResultViewController::getLiveSearchResultWithKeyWords(const std::string& keyword) {
    showBusy();
    std::weak_ptr<ZVSearchResultViewController> weak = self();
    core::dispatch::global().async([weak, keyword] {
        auto channels = ZVSearchUtil::sharedSingleton().searchLiveChannel(keyword, 0, 1000);
        // The lambda is mutable so that the list can be moved on. A copied list would hold a
        // second reference to each channel, and refreshLiveSearchResult would then have to copy
        // the records instead of taking them over.
        core::dispatch::main().async([weak, channels = std::move(channels)]() mutable {
            // Comes before the weak reference is tried, because the shared notice has to go even
            // when the screen no longer exists.
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            if (auto s = weak.lock()) s->refreshLiveSearchResult(std::move(channels));
        });
    });
}

// An absent and an empty reply are treated alike: the banner says 0 and rows from an earlier
// search stay in place.
void ZVSearchResultViewController::refreshLiveSearchResult(
    std::optional<std::vector<ZVSearchChannelInfoPtr>> channels) {
    const size_t n = channels ? channels->size() : 0;
    showLiveBanner(static_cast<long long>(n));
    if (n == 0) return;
    // A reply may hold thousands of channels: the rows share one block, and a
    // record handed over whole gives its texts to its row instead of copying them.
    auto rows = std::make_shared<std::vector<ZVSearchLiveInfoWithExplan>>();
    rows->reserve(n);
    for (auto& c : *channels) {
        if (!c) continue;
        rows->emplace_back();
        auto& info = static_cast<ZVSearchChannelInfo&>(rows->back());
        // A count of one means that nobody else can see the record being emptied; otherwise it is
        // copied and the other holder keeps its texts.
        if (c.use_count() == 1) info = std::move(*c);
        else info = *c;
    }
    arrChannelShow_.clear();
    arrChannelShow_.reserve(rows->size());
    // Addresses are taken only now that the block has stopped growing, since growth could move the
    // rows. Each pointer shares ownership of the whole block, so one row still held keeps all of
    // them alive.
    for (auto& row : *rows) arrChannelShow_.push_back(ZVSearchLiveInfoWithExplanPtr(rows, &row));
    tvSearchChannel_->reloadData();
}

void ZVSearchResultViewController::getVodSearchResultWithKeyWords(const std::string& keyword) {
    showBusy();
    std::weak_ptr<ZVSearchResultViewController> weak = self();
    core::dispatch::global().async([weak, keyword] {
        auto result = ZVSearchUtil::sharedSingleton().search(keyword, 0, 100, 2, "", "", 0);
        core::dispatch::main().async([weak, result = std::move(result)] {
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            auto s = weak.lock();
            // Without a result the page is left untouched, including its banner.
            if (s && result) s->refreshVodSearchRelult(*result);
        });
    });
}

// The sites themselves are fetched without the keyword; it is added to a site's address when that
// site is opened. An empty keyword therefore stops here, before anything is requested.
void ZVSearchResultViewController::getVideoSearchResultWithKeyWords(const std::string& keyword) {
    if (keyword.empty()) return;
    std::weak_ptr<ZVSearchResultViewController> weak = self();
    core::dispatch::global().async([weak] {
        auto sites = ZVVodUtil::sharedSingleton().getVodServicesList();
        core::dispatch::main().async([weak, sites = std::move(sites)] {
            auto s = weak.lock();
            if (!s || !sites || sites->empty()) return;
            s->arrVideoShow_.clear();
            s->arrVideoCategory_.clear();
            for (const auto& site : *sites) {
                // A missing site is skipped in both lists, which keeps them parallel: a strip
                // index is then a valid index into arrVideoShow_.
                if (!site) continue;
                s->arrVideoShow_.push_back(site);
                s->arrVideoCategory_.push_back(site->serviceName.value_or(""));
            }
            s->videoStrip_->reloadTopSwitchWithTitleListNoTotalTab(s->arrVideoCategory_);
            // Opens the first site straight away, so the page is not empty under its strip.
            s->onHitVideoCategoryListViewButton(0);
        });
    });
}

// Stores the whole result once; the category taps then filter it in memory. The title for "all" is
// put in front, so category i sits at strip index i + 1.
void ZVSearchResultViewController::refreshVodSearchRelult(const ZVSearchResult& result) {
    arrProgramCategory_ = result.arrCategory;
    arrProgramAll_.clear();
    // A hit can be one of several kinds; those that are not programmes, or are null, are left out.
    for (const auto& hit : result.arrResult)
        if (const auto* program = std::get_if<ZVVodInfoPtr>(&hit); program && *program)
            arrProgramAll_.push_back(*program);
    std::vector<std::string> titles{core::localized("全部")};
    // A null category still gets an empty title, because dropping it would shift all later strip
    // indexes.
    for (const auto& c : arrProgramCategory_) titles.push_back(c ? c->subName : "");
    vodStrip_->reloadTopSwitchWithTitleListNoTotalTab(titles);
    showVodBanner(core::localized("点播"), static_cast<long long>(arrProgramAll_.size()));
    onHitVodCategoryListViewButton(nullptr);
}

ZVSearchLiveInfoWithExplanPtr ZVSearchResultViewController::toSearchLiveInfoWithExplan(
    const ZVSearchChannelInfo& info) {
    // Copies the record and passes the copy to the moving overload, so the caller's record stays
    // intact.
    return toSearchLiveInfoWithExplan(ZVSearchChannelInfo(info));
}

ZVSearchLiveInfoWithExplanPtr ZVSearchResultViewController::toSearchLiveInfoWithExplan(ZVSearchChannelInfo&& info) {
    auto row = std::make_shared<ZVSearchLiveInfoWithExplan>();
    // Assigns just the channel part of the row; the row's own additions keep the values they were
    // created with.
    static_cast<ZVSearchChannelInfo&>(*row) = std::move(info);
    return row;
}

// Rebuilds the shown list from arrProgramAll_, which stays complete, so changing the category
// needs no new search. A null category or the id "0" shows everything; a programme without a
// column matches no other named category.
void ZVSearchResultViewController::onHitVodCategoryListViewButton(const ZVSearchCategoryPtr& category) {
    arrProgramShow_.clear();
    for (const auto& program : arrProgramAll_) {
        if (category && category->subId != "0" && program->columnID.value_or("") != category->subId) continue;
        arrProgramShow_.push_back(program);
    }
    tvSearchProgram_->reloadData();
}

// Opens a site's search page in a new browser view. The keyword is appended in escaped form, so
// "a&b" is sent as "a%26b". An index past the end is ignored, which covers a list that is still
// empty.
void ZVSearchResultViewController::onHitVideoCategoryListViewButton(size_t index) {
    if (index >= arrVideoShow_.size()) return;
    const auto& site = arrVideoShow_[index];
    // The keyword is one query value: "&", "#" or "?" in it must not end it.
    const std::string address =
        site->searchURL.value_or("") + core::text::percentEscapeAllowing(searchKeyWords_, "-._~");
    // Loops over a copy of the list, because removing a view changes the list being walked. Taking
    // the old browser out first leaves one in place.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(viewSrarchVideo_->subviews()))
        if (std::dynamic_pointer_cast<ZVWebView>(v)) v->removeFromSuperview();
    const auto& size = viewSrarchVideo_->bounds().size;
    videoWebView_ = ui::create<ZVWebView>(ui::Rect(0, 0, size.width, size.height));
    videoWebView_->setBackgroundColor(themeColor("bgcolor_1"));
    viewSrarchVideo_->addSubview(videoWebView_);
    videoWebView_->show(address, true);
}

// Serves three strips with one callback and tells them apart by address; an index means a page, a
// category or a site accordingly.
void ZVSearchResultViewController::ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip,
                                                                                    int index) {
    if (&strip == mainStrip_.get()) {
        if (index == 0) onHitLiveButton();
        else if (index == 1) onHitVodButton();
        else if (index == 2) onHitVideoButton();
    } else if (&strip == vodStrip_.get()) {
        // Index 0 is the "all" title, which has no category of its own and is passed on as null.
        if (index <= 0) {
            onHitVodCategoryListViewButton(nullptr);
            showVodBanner(core::localized("点播"), static_cast<long long>(arrProgramShow_.size()));
            return;
        }
        // Takes off the "all" title: strip index 3 is category 2.
        const auto i = static_cast<size_t>(index - 1);
        if (i < arrProgramCategory_.size() && arrProgramCategory_[i]) {
            // Must come before the banner, whose count is the size of the list this call has just
            // filtered.
            onHitVodCategoryListViewButton(arrProgramCategory_[i]);
            showVodBanner(arrProgramCategory_[i]->subName, static_cast<long long>(arrProgramShow_.size()));
        } else {
            // A title without a category behind it shows an empty list and a count of 0, not the
            // rows of the previous choice.
            arrProgramShow_.clear();
            tvSearchProgram_->reloadData();
            showVodBanner("", 0);
        }
    } else if (&strip == videoStrip_.get() && index >= 0) {
        onHitVideoCategoryListViewButton(static_cast<size_t>(index));
    }
}

void ZVSearchResultViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    // The tables report here too when they stop scrolling; taking their horizontal offset for a
    // page would switch the main strip back to page 0.
    if (&scrollView != scrvSearchResult_.get()) return;
    const double W = scrollView.bounds().size.width;
    if (W <= 0) return;
    // An offset of 640 at a width of 320 is page 2. The zero width is turned away above, before
    // the division.
    const int page = static_cast<int>(std::trunc(scrollView.contentOffset().x / W));
    mainStrip_->setNameButtonSelectWithIndex(page);
    // Page 0 needs no call, because its search was started when the view loaded; the other two
    // begin theirs when first reached.
    if (page == 1) onHitVodButton();
    else if (page == 2) onHitVideoButton();
}

// Folds or unfolds one channel. Folding drops its programmes, so unfolding it again asks the
// service anew. An index that no longer fits the list, or an empty keyword, does nothing.
void ZVSearchResultViewController::onHitViewChannel(int section) {
    if (searchKeyWords_.empty() || section < 0 || static_cast<size_t>(section) >= arrChannelShow_.size()) return;
    auto channel = arrChannelShow_[static_cast<size_t>(section)];
    if (channel->isExpanded) {
        dicEpgShow_[channel->channelID].clear();
        channel->isExpanded = false;
        tvSearchChannel_->reloadData();
        return;
    }
    // Set before the reply is there, so a second tap while it is loading folds the channel again
    // instead of sending another request. The late programmes are then stored, but numberOfRows
    // still gives 0.
    channel->isExpanded = true;
    showBusy();
    std::weak_ptr<ZVSearchResultViewController> weak = self();
    // Carries the channel's id and not its section, because a new search may have put another
    // channel in that place by the time the reply arrives.
    core::dispatch::global().async([weak, keyword = searchKeyWords_, id = channel->channelID] {
        auto programs = ZVSearchUtil::sharedSingleton().searchLiveDetail(keyword, id, 0, 1000);
        core::dispatch::main().async([weak, id, programs = std::move(programs)] {
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            auto s = weak.lock();
            // An empty reply stores nothing and skips the reload, so the table stays as it was.
            if (!s || !programs || programs->empty()) return;
            s->dicEpgShow_[id] = *programs;
            s->tvSearchChannel_->reloadData();
        });
    });
}

std::string ZVSearchResultViewController::getStrHtmlForResultLabWithCategoryName(const std::string& name,
                                                                                 long long count) {
    return getStrHtmlForResultWebViewWithCategoryName(name, "fdc43d", count, "fdc43d", "ffffff");
}

// The name is escaped because categories bring it from the search reply, and a "<" in it would
// otherwise be read as markup. The count is a plain number and goes in as it is.
std::string ZVSearchResultViewController::getStrHtmlForResultWebViewWithCategoryName(const std::string& name,
                                                                                     const std::string& categoryColor,
                                                                                     long long count,
                                                                                     const std::string& countColor,
                                                                                     const std::string& otherStrColor) {
    // Escapes the colour but inserts text unchanged, so callers escape their text beforehand.
    auto font = [](int size, const std::string& color, const std::string& text) {
        return "<font size=\"" + std::to_string(size) + "\" color=\"#" + htmlEscape(color) + "\">" + text + "</font>";
    };
    // A blank and a new line in the page's text, which a page shows as one
    // blank: the banner is one line high, and "<br>" would push the count out of it.
    return "<html><body>" + font(4, categoryColor, htmlEscape(name)) + " \n" +
           font(2, otherStrColor, htmlEscape(core::localized("共搜索到"))) + " \n" +
           font(4, countColor, std::to_string(count)) + " \n" +
           font(2, otherStrColor, htmlEscape(core::localized("个结果"))) + "</body></html>";
}

void ZVSearchResultViewController::showLiveBanner(long long count) {
    liveBannerHtml_ = getStrHtmlForResultLabWithCategoryName(core::localized("直播"), count);
    webvChannelResultCount_->loadHTMLString(liveBannerHtml_);
}

void ZVSearchResultViewController::showVodBanner(const std::string& name, long long count) {
    vodBannerHtml_ = getStrHtmlForResultLabWithCategoryName(name, count);
    webvVodResultCount_->loadHTMLString(vodBannerHtml_);
}

// In the live table a channel is a section whose header is the channel and whose rows are its
// programmes; the programme table is one plain list.
int ZVSearchResultViewController::numberOfSections(ui::TableView& table) {
    if (&table == tvSearchChannel_.get()) return static_cast<int>(arrChannelShow_.size());
    return 1;
}

int ZVSearchResultViewController::numberOfRows(ui::TableView& table, int section) {
    if (&table != tvSearchChannel_.get()) return static_cast<int>(arrProgramShow_.size());
    if (section < 0 || static_cast<size_t>(section) >= arrChannelShow_.size()) return 0;
    const auto& channel = arrChannelShow_[static_cast<size_t>(section)];
    // A folded channel has no rows even if programmes are stored for it. An unfolded one has none
    // either until its reply has been stored under its id.
    if (!channel->isExpanded) return 0;
    auto it = dicEpgShow_.find(channel->channelID);
    return it == dicEpgShow_.end() ? 0 : static_cast<int>(it->second.size());
}

// Creates a new cell for each request. Indexes are checked against the current lists, and one that
// does not fit gives an empty cell instead of a read past the end.
ui::TableViewCellPtr ZVSearchResultViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
    const auto row = static_cast<size_t>(indexPath.row);
    if (&table != tvSearchChannel_.get()) {
        auto cell = ui::create<ZVSearchVodCell>(cellProgramHeight_);
        if (row < arrProgramShow_.size()) cell->refreshWithProgram(*arrProgramShow_[row]);
        return cell;
    }
    auto cell = ui::create<ZVSearchLiveEpgCell>(table.bounds().size.width);
    cell->delegateSearchEpgCell = std::shared_ptr<ZVSearchEpgCellDelegate>(self(), this);
    const auto section = static_cast<size_t>(indexPath.section);
    if (section >= arrChannelShow_.size()) return cell;
    auto it = dicEpgShow_.find(arrChannelShow_[section]->channelID);
    if (it == dicEpgShow_.end() || row >= it->second.size()) return cell;
    const auto& epg = it->second[row];
    // The booking state is looked up while the row is built, so a reload also picks up bookings
    // changed elsewhere.
    const bool booked =
        epg && ZVProgramBookingUtil::sharedSingleton().isAlreadyInBookedWithEpgProgramID(epg->programID);
    // The time is taken when the cell is made: a row shown at 19:59 for a programme starting at
    // 20:00 keeps its booking button until the table asks again.
    cell->refreshWithEpg(epg, core::nowWall(), booked);
    return cell;
}

std::optional<double> ZVSearchResultViewController::heightForRow(ui::TableView& table, ui::IndexPath) {
    if (&table == tvSearchChannel_.get()) return ZVSearchLiveEpgCell::kHeight;
    return cellProgramHeight_;
}

// The programme table gets a height of 0 to match the null view it receives from viewForHeader.
std::optional<double> ZVSearchResultViewController::heightForHeader(ui::TableView& table, int) {
    if (&table == tvSearchChannel_.get()) return kHeaderHeight;
    return 0.0;
}

// Builds the channel's line anew on each request. Colours and arrow follow isExpanded, so a reload
// is what makes folding visible.
std::shared_ptr<ui::View> ZVSearchResultViewController::viewForHeader(ui::TableView& table, int section) {
    if (&table != tvSearchChannel_.get() || section < 0 || static_cast<size_t>(section) >= arrChannelShow_.size())
        return nullptr;
    const auto& channel = arrChannelShow_[static_cast<size_t>(section)];
    const double W = table.bounds().size.width;
    auto header = ui::create<ui::View>(ui::Rect(0, 0, W, kHeaderHeight));
    header->setBackgroundColor(themeColor("bgcolor_1"));
    header->addSubview(bottomLine(kHeaderHeight - 1, W, "common_split_line_deep_horizontal.png"));
    auto control = ui::create<ui::Control>(ui::Rect(0, 0, W, kHeaderHeight));
    // The tap handler reads the section back from this tag.
    control->setTag(section);
    // The screen owns the table and the table its headers, so a strong reference in the handler
    // would close a circle and keep the screen alive.
    std::weak_ptr<ZVSearchResultViewController> weak = self();
    control->addTarget(
        this,
        [weak](ui::Control& sender) {
            if (auto s = weak.lock()) s->onHitViewChannel(sender.tag());
        },
        ui::TouchUpInside);
    header->addSubview(control);
    auto logo = ui::create<ui::ImageView>(ui::Rect(10, 5, 54, 54));
    logo->setTag(kHeaderLogoTag);
    logo->setCornerRadius(9);
    logo->setMasksToBounds(true);
    control->addSubview(logo);
    const bool open = channel->isExpanded;
    auto name = label(ui::Rect(84, 10, W - 30, 21), 17, open ? "textcolor_8" : "textcolor_1");
    name->setTag(kHeaderNameTag);
    name->setText(channel->channelName);
    control->addSubview(name);
    auto program = label(ui::Rect(84, 36, W - 30, 21), 13, open ? "textcolor_8" : "textcolor_4");
    program->setTag(kHeaderProgramTag);
    program->setText(channel->programName);
    control->addSubview(program);
    auto arrow = ui::create<ui::ImageView>(ui::Rect(W - 32, (kHeaderHeight - 10) / 2, 19, 10));
    arrow->setTag(kHeaderArrowTag);
    arrow->setImage(
        UIImage_ZVThemeManager::ZVimageNamed(open ? "search_button_pullup.png" : "search_button_pulldown.png"));
    control->addSubview(arrow);

    // Notes which logo waits for which address. The logo is held weakly, and a header rebuilt for
    // the same section replaces the entry.
    headers_[section] = {logo, channel->imageUrl};
    auto loader = ZVImageUtil::sharedSingleton();
    // As in the programme cell, the registration comes before the request, so a quick answer is
    // not missed.
    loader->addDelegate(
        std::shared_ptr<ZVImageUtilDownloadDelegate>(self(), static_cast<ZVImageUtilDownloadDelegate*>(this)),
        core::dispatch::main());
    if (auto image = loader->getImageByUrl(channel->imageUrl, true)) {
        logo->setImage(image);
    } else {
        logo->setImage(UIImage_ZVThemeManager::ZVimageNamed("common_default_channel_logo.png"));
    }
    return header;
}

// Gives the picture to all live logos with that address, since several channels may share one.
// Entries whose header is gone are removed on the way; erase returns the next position, so only
// the other branch steps forward.
void ZVSearchResultViewController::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    if (!image || url.empty()) return;
    for (auto it = headers_.begin(); it != headers_.end();) {
        auto logo = it->second.first.lock();
        if (!logo) {
            it = headers_.erase(it);
            continue;
        }
        if (it->second.second == url) logo->setImage(image);
        ++it;
    }
}

void ZVSearchResultViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
    // Live rows act through their buttons, so a tap on the row itself does nothing there.
    if (&table != tvSearchProgram_.get()) return;
    const auto row = static_cast<size_t>(indexPath.row);
    if (row >= arrProgramShow_.size()) return;
    auto detail = ZVScreens::open().vodDetail("", arrProgramShow_[row], true);
    // Both may be missing, a navigation controller and a detail screen, and without either nothing
    // is pushed.
    if (auto nav = navigationController(); nav && detail) nav->pushViewController(detail, true);
}

// Looks the channel up by id in the list handed to the constructor, since the search record alone
// does not hold what the player needs. A result is guaranteed to have a liveInfo, on which the
// callers rely; null means the channel is not in that list.
ZVLiveInfoWithCurrentEpgPtr ZVSearchResultViewController::channelFor(const ZVSearchLiveDetail& epg) const {
    for (const auto& c : arrChannelWithEpg_)
        if (c && c->liveInfo && c->liveInfo->channelID.value_or("") == epg.channelID) return c;
    return nullptr;
}

void ZVSearchResultViewController::onHitPlayingButtonInCell(const ZVSearchLiveDetailPtr& epg) {
    // A missing programme and an unknown channel both end as null, so one check covers them.
    auto channel = epg ? channelFor(*epg) : nullptr;
    if (!channel) {
        core::log::info("onHitPlayingButtonInCell channel is nil");
        return;
    }
    auto me = self();
    auto player = ZVScreens::open().player();
    if (!player) return;
    player->setiPhonePlayerWithLiveInfoWithCurEpg(channel, 0, me);
    presentViewController(player->controller(), true);
}

void ZVSearchResultViewController::onHitPlaybackButtonInCell(const ZVSearchLiveDetailPtr& epg) {
    auto channel = epg ? channelFor(*epg) : nullptr;
    if (!channel) {
        core::log::info("onHitPlaybackButtonInCell channel is nil");
        return;
    }
    // The player expects a ZVEpg, so one is put together: programme data come from the search
    // record, while freq and serviceID are taken from the channel found in the list.
    auto playback = std::make_shared<ZVEpg>();
    playback->programID = epg->programID;
    playback->programName = epg->programName;
    playback->startTime = epg->startTime;
    playback->endTime = epg->endTime;
    playback->historyUrl = epg->historyUrl;
    playback->channelName = epg->channelName;
    playback->rank = 0;
    playback->programDes = "";
    playback->freq = channel->liveInfo->freq;
    playback->serviceID = channel->liveInfo->serviceID;
    // A start time that cannot be read is passed on as 0.
    const double start = ZVTimeUtil::fullDateForTimeString(epg->startTime).value_or(0);
    auto player = ZVScreens::open().player();
    if (!player) return;
    player->setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(channel->liveInfo, playback, start, self());
    presentViewController(player->controller(), false);
}

// Works as a toggle on the button's selected state. Cancelling needs just the programme id and is
// done before the channel lookup, so a booking can be removed even if its channel is not in the
// list.
void ZVSearchResultViewController::onHitBookingButtonInCell(const ZVSearchLiveDetailPtr& epg, ui::Button& btBooking) {
    if (!epg) return;
    auto& booking = ZVProgramBookingUtil::sharedSingleton();
    if (btBooking.isSelected()) {
        booking.removeProgramBookingWithEpgProgramId(epg->programID);
        btBooking.setSelected(false);
        return;
    }
    // A new booking is stored together with its channel, so without one nothing is booked and the
    // button keeps its state.
    auto channel = channelFor(*epg);
    if (!channel) {
        core::log::info("onHitBookingButtonInCell channel is nil");
        return;
    }
    auto record = std::make_shared<ZVEpg>();
    record->channelName = epg->channelName;
    record->programName = epg->programName;
    record->programID = epg->programID;
    record->startTime = epg->startTime;
    // A refused booking (past or already booked) must not read "取消预订".
    if (booking.addProgramBookingWithEpg(record, channel->liveInfo)) btBooking.setSelected(true);
}
