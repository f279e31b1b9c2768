/*
 * Drives the shared login and registration presenter against a scripted portal and a clock the
 * tests move by hand, then checks toasts, open dialogs, stored preferences, recorded screens and
 * posted notifications. SetUp and TearDown reset the shared singletons, and the tests over login
 * outcomes and probe values call both again for each table row, so no row inherits tokens or
 * dialogs from the one before. A portal login takes a fixed order of steps: open a dialog,
 * confirm, pump, advance by the judge delay, pump again. Geometry tests at the end of that chain
 * need no portal at all and look only at frames.
 */
#include "accountui/ZVRNBlurNotify.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "accountui/testing/AccountUiTestFixture.h"
#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVHudNotify.h"
#include "pay/ZVPayNotifications.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "portal/PortalPreferences.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVShellNotifications.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil.h"

namespace {

using zvtest::Answer;
using Json = core::Json;

// Holds the state the tests share. Tests that need a portal answer script it after SetUp, because
// SetUp starts from freshly reset singletons.
class PresenterTest : public zvaccountuitest::AccountUiTest {
protected:
    void SetUp() override {
        AccountUiTest::SetUp();
        ZVDBUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        ZVBlurModalView::resetForTests();
        ZVRNBlurNotify::resetForTests();
        posted.clear();
        root = ui::create<zvtest::ScreensRecorder::Screen>("root");
        window->setRootViewController(root);
        driver.settle();
        // The observer stores the current user at the moment of the notification, not the
        // notification's content. A login that posted before writing its preferences would
        // therefore leave an empty or older name in posted.
        core::NotificationCenter::defaultCenter().addObserver(
            this, kNotiLocationLoginSuccess,
            [this](const core::Notification&) { posted.push_back(ZVPreferenceUtil::currentUser()); });
    }
    void TearDown() override {
        // The observer's closure captures this fixture, so it is removed before anything else is
        // taken down.
        core::NotificationCenter::defaultCenter().removeObserver(this);
        ZVRNBlurNotify::resetForTests();
        ZVBlurModalView::resetForTests();
        // Drops settings a test wrote, such as account.testUser, which would otherwise turn the
        // test account on for later tests.
        core::settings::reset();
        AccountUiTest::TearDown();
        ZVCloudUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
    }
    // Fetched anew on each call: resetForTests also runs in the middle of some tests, and a
    // pointer kept from before it could name the discarded presenter.
    std::shared_ptr<ZVRNBlurNotify> presenter() { return ZVRNBlurNotify::sharedSingleton(); }
    // Counts by class name over the whole view tree, so two stacked login dialogs give 2 even
    // though the presenter's loginView can name just one.
    size_t visibleLoginDialogs() {
        return driver.findAll([](const ui::View& v) { return v.className() == "ZVLoginNotifyView"; }).size();
    }
    // An empty string means that no HUD is up, or that it has no text.
    std::string toastText() {
        auto hud = ZVHudNotify::sharedSingleton()->currentHud();
        return hud ? hud->labelText() : std::string();
    }
    // Confirms in the open dialog and runs the login to its end on the clock.
    void confirm(const std::string& user, const std::string& password) {
        // The first pump runs before the clock moves and the second after the judge has come due;
        // the login request goes out in that second half.
        presenter()->onHitConfirmButtonInLoginView(user, password);
        pump();
        driver.advance(ZVRNBlurNotify::kJudgeDelay);
        pump();
    }
    std::shared_ptr<zvtest::ScreensRecorder::Screen> root;
    // One entry for each login notification, so its size also tells how many logins were
    // announced.
    std::vector<std::string> posted;
};

TEST_F(PresenterTest, ChecksComeBeforeAnyRequest) {
    presenter()->showLoginNotifyView();
    struct Case {
        std::string user, password, toast;
    };
    // The toast is compared right after the call with no pump between, so the checks have to run
    // synchronously. The name of 21 letters has only permitted characters, yet it gets the same
    // toast as ab-cd: being too long is reported with the character message.
    for (const Case& c : {Case{"", "abc123", "用户名或密码不能为空!"}, Case{"alice01", "", "用户名或密码不能为空!"},
                          Case{std::string(21, 'a'), "abc123", "用户名仅能包含数字字母或下划线"},
                          Case{"ab-cd", "abc123", "用户名仅能包含数字字母或下划线"}}) {
        SCOPED_TRACE(c.user);
        presenter()->onHitConfirmButtonInLoginView(c.user, c.password);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_FALSE(presenter()->isLoginInProgress);
    }
    // Without this pump a request that had been queued by mistake would not have reached the
    // portal yet, and the emptiness check would prove nothing.
    pump();
    EXPECT_TRUE(portal().requestsFor("login4K").empty());
}

TEST_F(PresenterTest, TheProbesValuesGoToTheLogin) {
    struct Case {
        const char* name;
        std::string query;
        bool withProbe;
        std::string ip, mac;
    };
    const std::vector<Case> cases = {
        {"both", "apip=10.9.8.7&apmac=0a-0b-0c-0d-0e-0f", true, "10.9.8.7", "0a-0b-0c-0d-0e-0f"},
        {"only the MAC", "apmac=0a-0b-0c-0d-0e-0f", true, "", "0a-0b-0c-0d-0e-0f"},
        {"both names in one piece", "apip=10.9.8.7apmac=0a-0b-0c-0d-0e-0f", true, "", ""},
        {"malformed", "apip=10.9.8.777&apmac=zz", true, "", ""},
        {"no probe configured", "", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already run for the test itself, so each row first undoes the previous setup
        // and then makes its own; the last one is left to the normal TearDown.
        TearDown();
        SetUp();
        configure(c.query, c.withProbe);
        portal().answer("login4K", Answer::ok({{"token", "T-1"}}));
        presenter()->showLoginNotifyView();
        presenter()->onHitConfirmButtonInLoginView("alice01", "abc123");
        pump();
        // The judge runs at 5.0 s, not before.
        driver.advance(ZVRNBlurNotify::kJudgeDelay - 0.01);
        pump();
        // At kJudgeDelay - 0.01 the request must still be absent; the next 0.01 completes the
        // delay and brings it.
        EXPECT_TRUE(portal().requestsFor("login4K").empty());
        driver.advance(0.01);
        pump();
        auto login = portal().lastRequest("login4K");
        ASSERT_TRUE(login);
        Json p = login->request["parameters"];
        EXPECT_EQ(core::json::stringValue(p, "apIp"), c.ip);
        EXPECT_EQ(core::json::stringValue(p, "apMac"), c.mac);
        // The values are kept as global preferences besides being sent. value_or makes a missing
        // key and an empty one count the same here.
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kApIp).value_or(""), c.ip);
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kApMac).value_or(""), c.mac);
    }
}

TEST_F(PresenterTest, LoginResults) {
    struct Case {
        const char* name;
        std::optional<Answer> answer;
        std::string toast;
        bool loggedIn;
        bool dialogOpen;
        std::string screen;
    };
    // Each row pairs a portal answer with everything the user and the stores should see. Statuses
    // 1, 2 and 7 keep the dialog for another try, while 3 and 4 close it and lead to the
    // unpaid-order or purchase screen. nullopt stands for a portal that does not answer.
    const std::vector<Case> cases = {
        {"success", Answer::ok({{"token", "T-1"}}), "登录成功", true, false, ""},
        // Only a log line: the dialog stays and the old token with it.
        {"success without a token", Answer::ok(), "", false, true, ""},
        {"wrong password", Answer::status(2, ""), "密码错误", false, true, ""},
        {"no such user", Answer::status(1, ""), "用户名不存在", false, true, ""},
        {"unpaid orders", Answer::status(3, ""), "", false, false, "unpaid 未支付订单 pc_icon_order_1.png"},
        {"nothing bought", Answer::status(4, ""), "", false, false, "purchase 000000 center"},
        {"other", Answer::status(7, ""), "登录失败", false, true, ""},
        {"portal down", std::nullopt, "登录网络超时，请稍后重试", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        configure("", false);
        // The seeded token lets the test tell a kept token from a dropped one.
        portal::prefs::setUserToken("alice01", "OLD");
        if (c.answer) portal().answer("login4K", *c.answer);
        presenter()->showLoginNotifyView();
        ASSERT_EQ(visibleLoginDialogs(), 1u);
        // Stopped only after the dialog is up, so it is the login that meets the silent portal.
        if (!c.answer) portal().stop();
        confirm("alice01", "abc123");
        // Gives a closing dialog time to leave the view tree before it is counted.
        driver.advance(0.5);
        if (!c.toast.empty()) {
            EXPECT_EQ(toastText(), c.toast);
        }
        if (std::string(c.name) == "wrong password") {
            EXPECT_TRUE(driver.writePng(pngPath("login_dialog_error.png"), 1));
        }
        EXPECT_EQ(visibleLoginDialogs(), c.dialogOpen ? 1u : 0u);
        // Three outcomes: a login stores T-1, a success without a token leaves OLD alone, and any
        // other row ends with no token, so even a timeout discards the old one.
        std::string token = c.loggedIn ? "T-1" : std::string(c.name) == "success without a token" ? "OLD" : "";
        EXPECT_EQ(portal::prefs::userToken("alice01").value_or(""), token);
        // The unpaid and nothing-bought rows do set the current user below, but they must not
        // announce a login.
        EXPECT_EQ(posted, c.loggedIn ? std::vector<std::string>{"alice01"} : std::vector<std::string>{});
        if (c.loggedIn) {
            EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameAutoLogin), "alice01");
            EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin), "abc123");
            EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameInTextFieldShow), "alice01");
        }
        bool shown = !c.screen.empty();
        // The order and purchase screens belong to a user, so the name is stored for them too.
        // After a plain failure it stays empty.
        EXPECT_EQ(ZVPreferenceUtil::currentUser(), c.loggedIn || shown ? "alice01" : "");
        if (shown) {
            ASSERT_FALSE(recorder->calls.empty());
            EXPECT_EQ(recorder->calls.back(), c.screen);
            EXPECT_TRUE(root->presentedViewController());
        }
        // Checked for every outcome, since a flag left set would make the presenter ignore the
        // next confirm.
        EXPECT_FALSE(presenter()->isLoginInProgress);
    }
}

TEST_F(PresenterTest, ASecondConfirmWhileALoginRunsIsIgnored) {
    configure("", false);
    portal().answer("login4K", Answer::ok({{"token", "T-1"}}));
    presenter()->showLoginNotifyView();
    presenter()->onHitConfirmButtonInLoginView("alice01", "abc123");
    presenter()->onHitConfirmButtonInLoginView("alice01", "abc123");
    pump();
    driver.advance(ZVRNBlurNotify::kJudgeDelay);
    pump();
    // A second full delay gives a wrongly queued second login time to show itself; stopping after
    // the first could miss it.
    driver.advance(ZVRNBlurNotify::kJudgeDelay);
    pump();
    EXPECT_EQ(portal().requestsFor("login4K").size(), 1u);
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(PresenterTest, TheTestAccountIsOffUnlessConfigured) {
    configure("", false);
    portal().answer("login4K", Answer::status(2, ""));
    presenter()->showLoginNotifyView();
    // With no test account configured, these credentials are ordinary ones: they go to the portal
    // and get status 2. The dialog stays open after that, so the second confirm below needs no new
    // one.
    confirm("VelmoraQuixe", "velmorax");
    EXPECT_EQ(portal().requestsFor("login4K").size(), 1u);
    EXPECT_TRUE(posted.empty());

    core::settings::set("account.testUser", "VelmoraQuixe");
    core::settings::set("account.testPassword", "velmorax");
    presenter()->onHitConfirmButtonInLoginView("VelmoraQuixe", "velmorax");
    driver.advance(ZVRNBlurNotify::kTestAccountDelay);
    pump();
    // Still 1, the request from the first half, so the configured account logged in without the
    // portal.
    EXPECT_EQ(portal().requestsFor("login4K").size(), 1u);
    // The preferences are written before the notification.
    EXPECT_EQ(posted, std::vector<std::string>{"VelmoraQuixe"});
    // No portal issued a token, so the user name itself is stored as one.
    EXPECT_EQ(portal::prefs::userToken("VelmoraQuixe"), "VelmoraQuixe");
    EXPECT_EQ(visibleLoginDialogs(), 0u);
}

TEST_F(PresenterTest, OneLoginDialogAtATime) {
    presenter()->showLoginNotifyView();
    presenter()->showLoginNotifyView();
    driver.advance(0.5);
    EXPECT_EQ(visibleLoginDialogs(), 1u);
    EXPECT_TRUE(driver.writePng(pngPath("login_dialog.png"), 1));
    // A pre-filled one replaces the open one once it has gone.
    presenter()->showLoginNotifyView("bob_01");
    // The old dialog has to disappear before the pre-filled one comes, hence the time step before
    // counting.
    driver.advance(0.5);
    EXPECT_EQ(visibleLoginDialogs(), 1u);
    ASSERT_TRUE(presenter()->loginView);
    EXPECT_EQ(presenter()->loginView->tfUsername->text(), "bob_01");
    EXPECT_TRUE(driver.writePng(pngPath("login_dialog_prefilled.png"), 1));
    presenter()->hideLoginNotifyView();
    driver.advance(0.5);
    EXPECT_EQ(visibleLoginDialogs(), 0u);

    presenter()->showLoginNotifyViewWithOutRegister();
    driver.advance(0.5);
    auto& row = *presenter()->loginView->imgvConfirmCancel;
    EXPECT_TRUE(row.btCancel->isHidden());
    // Alone, it spans the bar inside the same gutters as the pair.
    EXPECT_EQ(row.btConfirm->frame(), ui::Rect(10, 8, 285, row.bounds().size.height - 16));
    // Only the bottom-left corner is rounded, even though the button now reaches both ends of the
    // bar.
    ASSERT_TRUE(row.btConfirm->cornerMask());
    EXPECT_EQ(row.btConfirm->cornerMask()->corners, unsigned(ui::CornerBottomLeft));
    EXPECT_EQ(row.btConfirm->cornerMask()->radius, 5);
    EXPECT_TRUE(driver.writePng(pngPath("login_dialog_no_register.png"), 1));
}

// Whatever a dialog holds lies inside it, on the phone and on the tablet.
TEST_F(PresenterTest, EveryPartOfEachDialogLiesInsideIt) {
    struct Dialog {
        const char* className;
        std::function<void(ZVRNBlurNotify&)> show;
    };
    // Three entries share one class name, so the trace below uses the index to tell them apart.
    const Dialog dialogs[] = {
        {"ZVLoginNotifyView", [](ZVRNBlurNotify& p) { p.showLoginNotifyView(); }},
        {"ZVLoginNotifyView", [](ZVRNBlurNotify& p) { p.showLoginNotifyViewWithOutRegister(); }},
        {"ZVLoginNotifyView", [](ZVRNBlurNotify& p) { p.showLoginNotifyView("bob_01"); }},
        {"ZVRegisteView", [](ZVRNBlurNotify& p) { p.showRegisterView(); }},
        {"ZVResetPasswordView", [](ZVRNBlurNotify& p) { p.showResetPasswordView(); }},
        {"ZVLocationChoseView", [](ZVRNBlurNotify& p) { p.showLocationChoseViewWithCancelBtEnable(true); }},
    };
    for (ui::Size screen : {ui::Size(320, 568), ui::Size(768, 1024)}) {
        auto facts = core::device();
        facts.screenWidth = screen.width;
        // The device facts are set before the window takes its frame, so that screenBounds is read
        // for the new size.
        facts.screenHeight = screen.height;
        core::setDevice(facts);
        window->setFrame(ui::Application::shared().screenBounds());
        for (size_t i = 0; i < std::size(dialogs); ++i) {
            SCOPED_TRACE(std::to_string(static_cast<int>(screen.width)) + " wide, dialog " + std::to_string(i));
            // Both resets, together with removeFromSuperview at the end of the pass, keep the
            // earlier dialog out of the search, which expects exactly one match.
            ZVRNBlurNotify::resetForTests();
            ZVBlurModalView::resetForTests();
            dialogs[i].show(*presenter());
            driver.advance(0.5);
            auto found = driver.findAll([&](const ui::View& v) { return v.className() == dialogs[i].className; });
            ASSERT_EQ(found.size(), 1u);
            auto dialog = found.front();
            dialog->layoutIfNeeded();
            ui::Rect inside = dialog->bounds();
            // A std::function rather than an auto lambda, because the check has to call itself by
            // name for nested views.
            std::function<void(const ui::View&)> check = [&](const ui::View& v) {
                for (auto& sub : v.subviews()) {
                    // A hidden or fully faded view is skipped along with its whole subtree, since
                    // nothing in it can be seen.
                    if (sub->isHidden() || sub->alpha() < 0.01) continue;
                    // Converted to the dialog's coordinates at each depth, so a deeply nested part
                    // is held to the dialog's edges and not just its parent's. The 0.5 tolerance
                    // absorbs rounding: in a dialog 305 wide, a part may end at 305.5.
                    ui::Rect r = sub->convertRectToView(sub->bounds(), dialog.get());
                    EXPECT_TRUE(r.x() >= inside.x() - 0.5 && r.y() >= inside.y() - 0.5 &&
                                r.maxX() <= inside.maxX() + 0.5 && r.maxY() <= inside.maxY() + 0.5)
                        << sub->className() << " " << sub->accessibilityText() << " at " << r.x() << "," << r.y() << " "
                        << r.width() << "x" << r.height() << " outside " << inside.width() << "x" << inside.height();
                    check(*sub);
                }
            };
            check(*dialog);
            dialog->removeFromSuperview();
        }
    }
    // Puts the phone size back, as the loop ends with the tablet's.
    auto facts = core::device();
    facts.screenWidth = 320;
    facts.screenHeight = 568;
    core::setDevice(facts);
}

TEST_F(PresenterTest, DialogOffsetsForTheTestPhone) {
    ui::Size phone(320, 568);
    ui::Rect login(7.5, 139, 305, 290);
    // The dialog runs from 139 to 429 on a screen 568 high, which leaves 139 below it, and 216 -
    // 139 gives 77. The pre-filled dialog has the same frame and so the same offset.
    EXPECT_EQ(ZVRNBlurNotify::loginOffsetY(login, phone), 216 - 139);
    EXPECT_EQ(ZVRNBlurNotify::prefilledOffsetY(login, phone), 216 - 139);
    ui::Rect reg(7.5, 119 + 30 - 0, 305, 390);
    // 568 - 149 - 390 leaves 29 below; with 44 added that is 73, and 216 - 73 - 30 gives 113.
    EXPECT_EQ(ZVRNBlurNotify::registerOffsetY(reg, phone), 216 - (568 - 149 - 390 + 44) - 30);
    ui::Rect reset(7.5, 126.5 + 30, 305, 375);
    // 568 - 156.5 - 375 leaves 36.5; with 65 added that is 101.5, so the offset is 114.5.
    EXPECT_EQ(ZVRNBlurNotify::resetOffsetY(reset, phone), 216 - (568 - 156.5 - 375 + 65));
    // Landscape uses the distance to the right edge.
    EXPECT_EQ(ZVRNBlurNotify::loginOffsetY(ui::Rect(131.5, 15, 305, 290), ui::Size(568, 320)), 216 - (568 - 436.5));
}

TEST_F(PresenterTest, OrderAndPurchaseScreensBringTheDialogBack) {
    presenter()->showLoginNotifyView();
    driver.advance(0.5);
    // A login dialog is already open, so the handler must not stack a second one on it.
    core::NotificationCenter::defaultCenter().post(kNotiCancleOrderPay);
    driver.advance(0.5);
    EXPECT_EQ(visibleLoginDialogs(), 1u);
    // Written before the post, because the handler takes the name to pre-fill from this
    // preference.
    ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameInTextFieldShow, "carol_1");
    core::NotificationCenter::defaultCenter().post(kNoticePurcharseSuccess);
    driver.advance(0.5);
    EXPECT_EQ(visibleLoginDialogs(), 1u);
    EXPECT_EQ(presenter()->loginView->tfUsername->text(), "carol_1");
}

TEST_F(PresenterTest, RegisterSuccessStoresTheUserWithoutAToken) {
    presenter()->showLoginNotifyView();
    presenter()->onHitRegisterButtonInLoginView();
    EXPECT_TRUE(presenter()->isRegisterViewShowing);
    presenter()->registeSuccessInRegisteView("dave_01", "abc123");
    // No clock step comes between, so the flag and the current user have to change within the call
    // itself.
    EXPECT_FALSE(presenter()->isRegisterViewShowing);
    EXPECT_EQ(ZVPreferenceUtil::currentUser(), "dave_01");
    // Registering is not logging in: without a token no login notification may go out, and the
    // user is sent to the purchase screen instead.
    EXPECT_FALSE(portal::prefs::userToken("dave_01"));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(recorder->calls.back(), "purchase 000000");
}

TEST_F(PresenterTest, NoSecretReachesTheLog) {
    std::vector<std::string> lines;
    // Installed before the probe is configured, so lines from the configuration, the dialog and
    // the login are all collected.
    core::log::setSink(std::function<void(std::string_view)>([&lines](std::string_view l) { lines.emplace_back(l); }));
    configure("apip=10.9.8.7&apmac=0a-0b-0c-0d-0e-0f");
    portal().answer("login4K", Answer::ok({{"token", "SECRET-TOKEN"}}));
    presenter()->showLoginNotifyView();
    auto view = presenter()->loginView;
    // The password is typed into the field and return is pressed, which brings the text-field
    // handlers into the logged path besides confirm.
    view->tfPassword->setText("pa55word_x");
    view->textFieldShouldReturn(*view->tfPassword);
    confirm("alice01", "pa55word_x");
    // Proves that the login ran to its end; if it had stopped early, the search below would pass
    // without having tested anything.
    ASSERT_EQ(posted.size(), 1u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("pa55word_x"), std::string::npos) << line;
        EXPECT_EQ(line.find("SECRET-TOKEN"), std::string::npos) << line;
    }
}

}  // namespace
