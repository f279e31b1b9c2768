/*
 * Lists the user's bound cards and turns taps into notifications. reloadFastPayCard rebuilds the
 * rows from two JSON lists, the cards and the banks that give them their names. Each row carries
 * its card's data, and onHitChooseBankCard reads them back from the tapped row, so no index into
 * the lists has to stay valid. The recharge flag of the last reload is kept for the add row's
 * notification. init creates the labels and the scroll view, so it must run before the setters
 * that write to them and before a reload.
 */
#include "payui/ZVChooseFastPayCardView.h"

#include "pay/ZVPayNotifications.h"
#include "payui/ZVPageParts.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/NotificationCenter.h"

using namespace zvpay;

namespace {

// A list member as text: a string as it is, a number in its shortest form.
std::string textOf(const core::Json& card, const char* key) {
    // A bank code sent as the number 7 in one list and as "7" in the other still matches, since
    // both become the same text. A missing key, null or any other type gives an empty string.
    const core::Json* v = core::json::find(card, key);
    if (!v) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number()) return core::json::dump(*v);
    return {};
}

// Tells a missing value from an empty one, which textOf cannot: an empty string counts as present
// here.
bool hasText(const core::Json& card, const char* key) {
    const core::Json* v = core::json::find(card, key);
    return v && (v->is_string() || v->is_number());
}

}  // namespace

// The upper half of the row holds name, number and type, the lower half the icon and the words
// "已开通".
void ZVBankCardCellView::init() {
    ui::Control::init();
    const double W = frame().size.width, H = frame().size.height;
    labelBankName = label({10, 0, W / 2, H / 2}, "", "textcolor_1", 18);
    addSubview(labelBankName);
    labelBankCardNumber = label({10 + 70, 0, 160, H / 2}, "", "textcolor_1", 15);
    labelBankCardNumber->setTextAlignment(ui::TextAlignment::Right);
    addSubview(labelBankCardNumber);
    labelBankCardType = label({W - 70, 0, 60, H / 2}, "", "textcolor_4", 15);
    labelBankCardType->setTextAlignment(ui::TextAlignment::Right);
    addSubview(labelBankCardType);
    auto icon = ui::create<ui::ImageView>(ui::Rect(10, 0, 30, 30));
    icon->setImage(themeImage("icon_kuaijiezhifu.png"));
    // The image's own size replaces the 30 by 30 frame when there is an image. This comes before
    // the centring, which depends on the final width.
    if (auto img = icon->image()) icon->setFrame({10, 0, img->size().width, img->size().height});
    // Three quarters down is the middle of the lower half: 67.5 in a row 90 high.
    icon->setCenter({icon->frame().midX(), H * 3 / 4});
    addSubview(icon);
    auto open = label({icon->frame().maxX() + 15, 0, 60, icon->frame().size.height}, "已开通", "textcolor_4", 15);
    open->setCenter({open->frame().midX(), icon->frame().midY() - 2});
    addSubview(open);
    // The row itself is the control, so its parts must not take the touches meant for it.
    for (auto& v : subviews()) v->setUserInteractionEnabled(false);
}

// "622202******1234" becomes "622202**** **** **** 1234". The search goes on behind each run of
// six, so twelve stars give two groups, and a number without such a run is returned unchanged.
std::string ZVBankCardCellView::maskedNumber(const std::string& number) {
    std::string out;
    size_t at = 0;
    for (size_t hit; (hit = number.find("******", at)) != std::string::npos; at = hit + 6)
        out += number.substr(at, hit - at) + "**** **** **** ";
    return out + number.substr(at);
}

// A type other than "0" or "1" leaves the type label as it was, which is empty in a new row.
// bankCode and bankCardType are not set here; the caller fills them in.
void ZVBankCardCellView::setBankName(const std::string& bankName, const std::string& type, const std::string& number,
                                     const std::string& bind) {
    labelBankName->setText(bankName);
    if (type == "1") labelBankCardType->setText(core::localized("信用卡"));
    else if (type == "0") labelBankCardType->setText(core::localized("储蓄卡"));
    labelBankCardNumber->setText(maskedNumber(number));
    // Keeps the number as it came. The regrouped form is for display only, and the notification
    // sends this one.
    bankCardNumber = number;
    bindId = bind;
}

void ZVChooseFastPayCardView::init() {
    ZVChooseFastPayCardPage::init();
    const double W = frame().size.width;
    auto bar = makeTopBar(*this, "支付方式", 44, true);
    btnPrev = bar.back;
    btnCancel = bar.cancel;
    auto strip = ui::create<ui::View>(ui::Rect(0, kPrevBtnPosition, W, 45));
    bar.content->addSubview(strip);
    labGoodPrice = label({20, 0, 80, 45}, "", "textcolor_8", 18);
    strip->addSubview(labGoodPrice);
    labOrderID = label({100, 0, 220, 45}, "", "textcolor_4", 15);
    strip->addSubview(labOrderID);
    // The list takes what is left below the strip, which ends at 46 + 45 = 91.
    const double top = strip->frame().maxY();
    scrollView = ui::create<ui::ScrollView>(ui::Rect(0, top, W, bar.content->frame().size.height - top));
    scrollView->setBackgroundColor(themeColor("bgcolor_1"));
    bar.content->addSubview(scrollView);
}

// This overload also writes the labels. setPrice and the setRequestID with one argument store
// their value and leave the labels alone.
void ZVChooseFastPayCardView::setRequestID(const std::string& requestID, const std::string& price) {
    requestID_ = requestID;
    price_ = price;
    labGoodPrice->setText("\uFFE5" + price);
    labOrderID->setText(core::localized("订单号") + ":" + requestID);
}

void ZVChooseFastPayCardView::reloadFastPayCard(const core::Json& usedList, const core::Json& bankList,
                                                bool isRecharge) {
    // Goes through a copy, because removing a view changes the list of subviews.
    for (auto v : std::vector<std::shared_ptr<ui::View>>(scrollView->subviews())) v->removeFromSuperview();
    btnAddCard.reset();
    isRecharge_ = isRecharge;
    const double W = scrollView->frame().size.width;
    std::weak_ptr<ZVChooseFastPayCardView> weak = std::static_pointer_cast<ZVChooseFastPayCardView>(shared());
    // A card left out (a credit card in a recharge, or one without a type or
    // a number to announce) takes no slot, so no row overlaps another; a
    // card of an unknown bank keeps its slot empty.
    int slots = 0;
    // Anything but an array counts as an empty list, which leaves just the add row.
    for (const auto& card : usedList.is_array() ? usedList : core::Json::array()) {
        if (!card.is_object()) continue;
        const std::string code = textOf(card, "bankCodeUsed"), type = textOf(card, "bankCardTypeUsed");
        if (isRecharge && type == "1") continue;
        if (!hasText(card, "bankCardTypeUsed") || !hasText(card, "bankAccount")) continue;
        // The slot is taken before the bank is looked up. With three cards, the second of an
        // unknown bank, the rows stand at 0 and 180 and the add row at 270.
        const double y = slots++ * ZVBankCardCellView::kHeight;
        std::string bankName;
        for (const auto& bank : bankList.is_array() ? bankList : core::Json::array())
            if (bank.is_object() && textOf(bank, "bankCode") == code) {
                bankName = textOf(bank, "bankName");
                break;
            }
        if (bankName.empty()) continue;
        auto row = ui::create<ZVBankCardCellView>(ui::Rect(0, y, W, ZVBankCardCellView::kHeight));
        row->bankCode = code;
        row->bankCardType = type;
        row->setBankName(bankName, type, textOf(card, "bankAccount"), textOf(card, "bindId"));
        // The handler holds the view weakly, because the view owns the rows through its scroll
        // view.
        row->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitChooseBankCard(c);
            },
            ui::TouchUpInside);
        row->addSubview(rowLine(ZVBankCardCellView::kHeight - 1, W));
        scrollView->addSubview(row);
    }
    btnAddCard = ui::Button::withType(ui::Button::Type::Custom);
    btnAddCard->setFrame({0, slots * ZVBankCardCellView::kHeight, W, ZVBankCardCellView::kHeight});
    btnAddCard->setImage(themeImage("icon_add.png"));
    btnAddCard->setTitle(core::localized("添加银行卡"));
    btnAddCard->setTitleColor(themeColor("textcolor_1"));
    btnAddCard->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitBtnAddBankCard();
        },
        ui::TouchUpInside);
    btnAddCard->addSubview(rowLine(ZVBankCardCellView::kHeight - 1, W));
    scrollView->addSubview(btnAddCard);
    // One slot more than the cards, for the add row: three slots give a height of 360.
    scrollView->setContentSize({W, (slots + 1) * ZVBankCardCellView::kHeight});
}

// The sender arrives as a plain control, so anything that is not a card row is ignored.
void ZVChooseFastPayCardView::onHitChooseBankCard(ui::Control& sender) {
    auto row = dynamic_cast<ZVBankCardCellView*>(&sender);
    if (!row) return;
    core::UserInfo info;
    info[kPayKeyBankCode] = row->bankCode;
    info[kPayKeyBankCardType] = row->bankCardType;
    info[kPayKeyBankCardAccount] = row->bankCardNumber;
    info[kPayKeyBindId] = row->bindId;
    core::NotificationCenter::defaultCenter().post(kNoticeChooseBankcardPayment, {}, std::move(info));
}

// Passes on the flag of the last reload, or false if there was none.
void ZVChooseFastPayCardView::onHitBtnAddBankCard() {
    core::UserInfo info;
    info[kPayKeyIsRecharge] = isRecharge_;
    core::NotificationCenter::defaultCenter().post(kNoticeAddBankcardPayment, {}, std::move(info));
}
