/*
 * Builds a black page with a title label, a detail label and a button laid over both, and takes
 * itself off screen when that button is tapped. The two strings live in members, so they can be
 * set before the view exists; viewDidLoad copies them into the labels. Closing walks up the parent
 * controllers to find who presented the screen, and otherwise pops the navigation stack.
 */
#include "liveui/ZVNeighbourPlaceholder.h"

#include "platform/ui/Theme.h"

void ZVNeighbourPlaceholderViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(ui::Color::black());
    double w = root->bounds().size.width;
    labStandsFor = ui::create<ui::Label>(ui::Rect(10, 80, w - 20, 30));
    labStandsFor->setText(standsFor_);
    labStandsFor->setTextColor(ui::Color::whiteColor());
    labStandsFor->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(labStandsFor);
    labDetail = ui::create<ui::Label>(ui::Rect(10, 120, w - 20, 120));
    labDetail->setText(detail_);
    labDetail->setNumberOfLines(0);
    labDetail->setFont(ui::Font::systemFont(13));
    labDetail->setTextColor(ui::Color::white(0.7));
    labDetail->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(labDetail);
    // The whole screen is the close button, so a tap anywhere leaves.
    btClose = ui::create<ui::Button>(root->bounds());
    btClose->setTitle(ui::localized("返回"));
    btClose->setTitleColor(ui::Color::whiteColor());
    btClose->contentVerticalAlignment = ui::VerticalAlignment::Bottom;
    btClose->setContentEdgeInsets(ui::EdgeInsets{0, 0, 40, 0});
    btClose->addTarget(this, [this](ui::Control&) { close(); }, ui::TouchUpInside);
    root->addSubview(btClose);
}

void ZVNeighbourPlaceholderViewController::setDetail(std::string detail) {
    detail_ = std::move(detail);
    // Before viewDidLoad there is no label yet; the stored text is picked up when it is built.
    if (labDetail) labDetail->setText(detail_);
}

void ZVNeighbourPlaceholderViewController::close() {
    if (closing_) return;
    // Set before onClose runs, so a callback that calls close again returns at once.
    closing_ = true;
    // Keeps the screen alive to the end of this method, since onClose or the dismissal may drop
    // its last outside owner.
    auto self = sharedController();
    if (onClose) onClose();
    // The outermost presented controller holding this screen is the one to dismiss.
    std::shared_ptr<ui::ViewController> holder = self;
    while (holder) {
        if (holder->presentingViewController()) {
            holder->presentingViewController()->dismissViewControllerAnimated(true);
            return;
        }
        auto parent = holder->parentViewController();
        if (!parent) break;
        holder = parent;
    }
    if (auto nav = navigationController()) {
        if (nav->viewControllers().size() > 1) nav->popViewControllerAnimated(true);
        return;
    }
    // With no presenter and no navigation controller the screen has not left, so a later close may
    // try again and will run onClose again.
    closing_ = false;
}
