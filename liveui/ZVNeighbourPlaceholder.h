#pragma once
// The screen that stands in for a neighbour screen not yet installed: it
// names what it stands for (and, for the player, the entry it received) and
// closes on its button.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class ZVNeighbourPlaceholderViewController : public ui::ViewController {
public:
    explicit ZVNeighbourPlaceholderViewController(std::string standsFor, std::string detail = {})
        : standsFor_(std::move(standsFor)), detail_(std::move(detail)) {}
    void viewDidLoad() override;

    const std::string& standsFor() const { return standsFor_; }
    const std::string& detail() const { return detail_; }
    void setDetail(std::string detail);

    // Leaves the screen: dismissed when it (or its navigation controller) was
    // presented, else popped. `onClose` runs first.
    void close();
    std::function<void()> onClose;

    std::shared_ptr<ui::Label> labStandsFor, labDetail;
    std::shared_ptr<ui::Button> btClose;

private:
    std::string standsFor_;
    std::string detail_;
    bool closing_ = false;
};
