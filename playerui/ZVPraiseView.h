/*
 * Declares the prompt view and the delegate that hears which of its two buttons was tapped.
 */
#pragma once
// The like-or-refuse prompt.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVPraiseViewDelegate {
public:
    virtual ~ZVPraiseViewDelegate() = default;
    // Both calls have empty bodies, so a delegate overrides just the one it needs.
    virtual void onHitPraiseInPraiseView() {}
    virtual void onHitRefuseInPraiseView() {}
};

class ZVPraiseView : public ui::View {
public:
    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVPraiseView"; }
    void onHitBtnPraise(ui::Button& sender);
    void onHitBtnRefuse(ui::Button& sender);

    // Null until init() has run; labNumber's text is left to the user.
    std::shared_ptr<ui::Label> titleLabel, labNumber;
    std::shared_ptr<ui::Button> btnPraise, btnRefuse;
    std::weak_ptr<ZVPraiseViewDelegate> delegate;
};
