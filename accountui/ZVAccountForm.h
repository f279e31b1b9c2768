#pragma once
// What the account dialogs share: the input rows in their boxes, the SMS
// code button with its countdown label, the notices and the text rules.
#include <functional>
#include <memory>
#include <string>

#include "foundation/ZVDialogBaseImageView.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextField.h"

namespace accountui {

inline constexpr double kBoxWidth = 245;
inline constexpr double kBoxHeight = 41;
inline constexpr double kSendWidth = 55;
inline constexpr int kCountDownSeconds = 120;

// A present text: non-empty (field texts are never null here).
inline bool present(const std::string& s) { return !s.empty(); }
// Lengths as the platform counts them (UTF-16 units).
inline long long length(const std::string& s) { return static_cast<long long>(core::text::utf16Length(s)); }
// Letters, digits and underscores, 4 to 32 of them.
bool isEnglishOrNumberOr_(const std::string& text);
// Any character strictly between U+4E00 and U+9FFF.
bool isContainChinese(const std::string& text);

// The 1.5 s toast of the dialogs.
void toast(const std::string& text);
std::string L(const char* text);

// Row `index` of a dialog's form: a box of the content area's width centre,
// rows `gap` apart, with its caption and a text field right of it. The field's
// role names it (its identifier), so logs can say which field without its text.
std::shared_ptr<ui::TextField> addInputRow(ZVDialogBaseImageView& dialog, int index, double gap, const char* caption,
                                           double captionWidth, const std::shared_ptr<ui::TextFieldDelegate>& delegate,
                                           const char* role);
// The rectangle of row `index`'s box.
ui::Rect inputBoxFrame(const ZVDialogBaseImageView& dialog, int index, double gap);

// The SMS code button at the end of a row and the countdown label over it.
struct SmsCodeButton {
    std::shared_ptr<ui::Button> btnSend;
    std::shared_ptr<ui::Label> labelCountDown;
    core::TimerPtr timer;
    long long left = 0;

    void build(ZVDialogBaseImageView& dialog, ui::Rect box, std::function<void()> onTap);
    // The code was sent: the button hides, the label counts 120 down to 1,
    // one a second, and the button is back 120 s after. `keepAlive` is held
    // until the last tick, as a running countdown keeps its dialog.
    void startCountDown(std::shared_ptr<void> keepAlive);
    void tick();
    ~SmsCodeButton();
};

}  // namespace accountui
