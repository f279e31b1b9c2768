/*
 * Builds the input rows that account dialogs stack in their content area, checks the text typed
 * into them and runs the wait between two SMS codes. A row's box is computed first, and the
 * caption, the field and the code button are placed from that rectangle. The button and its
 * countdown label share one frame and take turns being visible. A repeating timer drives the
 * countdown and holds the dialog meanwhile, so the end of the countdown is also where that hold is
 * released.
 */
#include "accountui/ZVAccountForm.h"

#include "foundation/NSTimer+Blcoks.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace accountui {

namespace {
ui::Color themeColor(const std::string& n) { return UIColor_ZVThemeManager::colorwithZVDefine(n); }
}  // namespace

std::string L(const char* text) { return ui::localized(text); }

void toast(const std::string& text) { ZVHudNotify::sharedSingleton()->showStrMesgInTimes(text, 1.5); }

// The whole text must match: "alice01" passes, "abc" is one character short, and a hyphen or a
// space fails it.
bool isEnglishOrNumberOr_(const std::string& text) { return core::text::matchesWhole(text, "^[A-Za-z0-9_]{4,32}+$"); }

// Walks UTF-8 text by lead byte. The range tested needs three bytes in UTF-8, so other lengths are
// skipped undecoded. For the bytes E4 B8 AD the parts 0x4000, 0xE00 and 0x2D give U+4E2D, which is
// a hit. A sequence cut off at the end is not read past the text, and an empty text gives false.
bool isContainChinese(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (n == 3 && i + 2 < text.size()) {
            uint32_t cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            if (cp > 0x4E00 && cp < 0x9FFF) return true;
        }
        i += n;
    }
    return false;
}

// The height comes from the content view but x from the dialog's fixed width, so the content frame
// must be set before rows are added. With a gap of 10, row 2 starts 2 * (41 + 10) = 102 points
// below the content's top.
ui::Rect inputBoxFrame(const ZVDialogBaseImageView& dialog, int index, double gap) {
    ui::Rect content = dialog.imgvContentBase->frame();
    double x = (ZVDialogBaseImageView::kWidth - kBoxWidth) / 2;
    return ui::Rect(x, content.origin.y + index * (kBoxHeight + gap), kBoxWidth, kBoxHeight);
}

std::shared_ptr<ui::TextField> addInputRow(ZVDialogBaseImageView& dialog, int index, double gap, const char* caption,
                                           double captionWidth, const std::shared_ptr<ui::TextFieldDelegate>& delegate,
                                           const char* role) {
    ui::Rect b = inputBoxFrame(dialog, index, gap);
    auto box = ui::create<ui::ImageView>(b);
    box->setImage(UIImage_ZVThemeManager::ZVimageNamed("pc_inputbox.png"));
    dialog.addSubview(box);
    // Centres the 30-point caption and field in the 41-point box, 5.5 points from its top.
    double y = b.origin.y + (kBoxHeight - 30) / 2;
    auto label = ui::create<ui::Label>(ui::Rect(b.origin.x + 5, y, captionWidth, 30));
    label->setText(L(caption));
    label->setTextColor(themeColor("color_popinput_txt"));
    label->setFont(ui::Font::systemFont(14));
    dialog.addSubview(label);
    // The field takes what the caption leaves: a caption width of 60 puts it 70 points into the
    // box and makes it 245 - 70 = 175 wide, up to the box's right edge.
    double fx = b.origin.x + 5 + captionWidth + 5;
    auto field = ui::create<ui::TextField>(ui::Rect(fx, y, b.origin.x + kBoxWidth - fx, 30));
    field->font = ui::Font::systemFont(14);
    // Typed text sits on the same box as the caption, so it takes the caption's colour.
    field->textColor = themeColor("color_popinput_txt");
    field->traits.keyboardType = ui::KeyboardType::ASCIICapable;
    field->traits.returnKeyType = ui::ReturnKeyType::Next;
    field->traits.autocapitalizationType = ui::Capitalization::None;
    field->traits.autocorrectionType = ui::Correction::No;
    field->delegate = delegate;
    field->setIdentifier(role);
    dialog.addSubview(field);
    return field;
}

// Covers the last 55 points of the box, where the row's field also reaches. Call it after
// addInputRow for that row, so that the button lies on top. onTap should not own the dialog, which
// would then keep itself alive through its own button.
void SmsCodeButton::build(ZVDialogBaseImageView& dialog, ui::Rect box, std::function<void()> onTap) {
    ui::Rect send(box.origin.x + box.size.width - kSendWidth, box.origin.y, kSendWidth, box.size.height);
    btnSend = ui::create<ui::Button>(send);
    btnSend->setBackgroundColor(themeColor("othercolor_9"));
    btnSend->setCornerRadius(3);
    btnSend->setTitle(L("点击获取"));
    btnSend->titleLabel()->setFont(ui::Font::systemFont(12));
    // Black, as on the other buttons of this fill: the theme's yellow hardly shows on it.
    btnSend->setTitleColor(ui::Color::black());
    btnSend->addTarget(
        this, [onTap = std::move(onTap)](ui::Control&) { onTap(); }, ui::TouchUpInside);
    dialog.addSubview(btnSend);
    labelCountDown = ui::create<ui::Label>(send);
    labelCountDown->setTextAlignment(ui::TextAlignment::Center);
    labelCountDown->setTextColor(themeColor("textcolor_7"));
    labelCountDown->setBackgroundColor(themeColor("bgcolor_4"));
    labelCountDown->setCornerRadius(3);
    labelCountDown->setClipsToBounds(true);
    labelCountDown->setOpaque(false);
    labelCountDown->setHidden(true);
    dialog.addSubview(labelCountDown);
}

// Stops a running countdown first, or two timers would both lower left. The block captures a bare
// this, so keepAlive has to own the object that contains this button for as long as the timer
// runs.
void SmsCodeButton::startCountDown(std::shared_ptr<void> keepAlive) {
    if (timer) timer->invalidate();
    timer = NSTimer_Blcoks::scheduledTimerWithTimeInterval(
        1.0, [this, keepAlive](core::Timer&) { tick(); }, true);
    left = kCountDownSeconds;
    btnSend->setHidden(true);
    labelCountDown->setHidden(false);
    labelCountDown->setText(std::to_string(left));
}

// The first tick shows 119; the 120th brings left to 0 and swaps the label for the button in the
// same call, so the 0 is not left on view.
void SmsCodeButton::tick() {
    --left;
    labelCountDown->setText(std::to_string(left));
    if (left > 0) return;
    btnSend->setHidden(false);
    btnSend->setEnabled(true);
    labelCountDown->setHidden(true);
    if (timer) {
        // The timer holds the dialog this button lives in: let it go on the
        // next turn of the loop, not while its own block runs.
        auto last = std::move(timer);
        // Moving the timer out leaves the member null, so neither the destructor nor the next
        // startCountDown touches it again. The queued block's copy of last outlives this call;
        // without it, dropping the final reference could destroy this object while tick() is still
        // running.
        last->invalidate();
        core::dispatch::main().async([last] {});
    }
}

// For a button destroyed during a countdown, as when keepAlive did not own it: the repeating timer
// would otherwise call tick() on a dead object.
SmsCodeButton::~SmsCodeButton() {
    if (timer) timer->invalidate();
}

}  // namespace accountui
