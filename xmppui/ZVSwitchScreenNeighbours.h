#pragma once
// What the switch-screen coordinator opens but does not own: the
// switch-target picker and the remote-control screen. The application
// installs them at start-up; until a member is installed the coordinator
// gets a placeholder picker that names what it stands for and closes on a
// tap, and no remote screen (so no box address of its own).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

// The picker as the coordinator uses it: a view for a key-window overlay,
// told once what it is opened for and by whom.
class ZVSwitchScreenPicker {
public:
    virtual ~ZVSwitchScreenPicker() = default;
    virtual std::shared_ptr<ui::View> pickerView() = 0;
    virtual void setCommandType(int64_t commandType, bool isNeedShowBox) = 0;
    virtual void setViewController(const std::shared_ptr<ui::ViewController>& owner) = 0;
};
using ZVSwitchScreenPickerPtr = std::shared_ptr<ZVSwitchScreenPicker>;

struct ZVSwitchScreenNeighbours {
    // A new picker for each request (`ZVXMPPGroupAndFriendsView`).
    std::function<ZVSwitchScreenPickerPtr()> picker;
    // The one remote-control screen (`ZVRemoteViewController::sharedSingleton`);
    // the box it drives is boxlink/ZVBoxInUse.
    std::function<std::shared_ptr<ui::ViewController>()> remoteScreen;

    static void install(ZVSwitchScreenNeighbours neighbours);
    static void reset();
    // A copy of what is installed.
    static ZVSwitchScreenNeighbours current();

    static ZVSwitchScreenPickerPtr makePicker();
    // nullptr while no remote screen is installed.
    static std::shared_ptr<ui::ViewController> remoteController();
};

// Stands in for the picker while none is installed.
class ZVSwitchScreenPickerPlaceholder : public ui::View, public ZVSwitchScreenPicker {
public:
    using ui::View::View;
    static std::shared_ptr<ZVSwitchScreenPickerPlaceholder> create();
    std::string className() const override { return "ZVSwitchScreenPickerPlaceholder"; }
    std::shared_ptr<ui::View> pickerView() override { return shared(); }
    void setCommandType(int64_t commandType, bool isNeedShowBox) override {
        commandType_ = commandType;
        isNeedShowBox_ = isNeedShowBox;
    }
    void setViewController(const std::shared_ptr<ui::ViewController>& owner) override { owner_ = owner; }
    int64_t commandType() const { return commandType_; }
    bool isNeedShowBox() const { return isNeedShowBox_; }
    // Closes the overlay holding it (what a tap does).
    void close();

private:
    int64_t commandType_ = 0;
    bool isNeedShowBox_ = false;
    std::weak_ptr<ui::ViewController> owner_;
};
