#pragma once
// The full-screen form of the portal's generic registration: user name,
// password twice and e-mail; the mobile and card fields stay hidden and go as "0".
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "shell/ZVLogoAndRemoteViewController.h"

class ZVRegisterViewController : public ZVLogoAndRemoteViewController, public ui::TextFieldDelegate {
public:
    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void hitRegisterButton();
    void hitCancel() { backAction(); }
    void backAction();
    static bool validateUserEmail(const std::string& text);
    bool textFieldShouldReturn(ui::TextField& field) override;

    std::shared_ptr<ui::TextField> username, phoneNumber, password, passwordRe, email, CANumber, CAPassword;
    std::shared_ptr<ui::Button> btSubmit, btCancel;
    bool isViewMoved = false;

private:
    void resignAll();
};
