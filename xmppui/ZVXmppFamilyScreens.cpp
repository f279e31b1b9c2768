/*
 * Shows the user's family groups, lets the user create, join or leave one, and lists a group's
 * online devices, from which a screen can be pulled. Requests to the group service run on the
 * global queue and bring their answer back to the main queue, where a weak pointer tells whether
 * the screen still exists. A created or joined group reaches the group list by notification and a
 * left one by a delegate call; all of them make the list fetch its rows again. Presence
 * notifications keep the device rows current while a group is open.
 */
#include "xmppui/ZVXmppFamilyScreens.h"

#include <algorithm>

#include "foundation/ZVBackButton.h"
#include "foundation/ZVProgressHud.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/net/XmppJid.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "xmpp/ZVXMPPServerUtil.h"
#include "xmpp/ZVXmppUtil.h"

using core::Json;

namespace {

std::string L(const char* text) { return ui::localized(text); }

std::shared_ptr<ZVProgressHud> hud() { return ZVProgressHud::sharedSingleton(); }

// An empty stored name counts as not logged in, so a caller needs to test the optional alone.
std::optional<std::string> currentUser() {
    auto user = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent);
    return user && !user->empty() ? user : std::nullopt;
}

// Searching backwards from position 0 can match at the very start only, so the rest of the string
// is not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::shared_ptr<ui::ImageView> separator(double y, double width) {
    auto line = ui::create<ui::ImageView>(ui::theme::image("common_split_line_deep_horizontal.png"));
    line->setFrame(ui::Rect(0, y, width, 1));
    return line;
}

// A clear table without separators, the screen its data source and delegate.
template <class Screen>
std::shared_ptr<ui::TableView> makeTable(const std::shared_ptr<Screen>& screen, const ui::Rect& frame,
                                         double rowHeight) {
    auto table = ui::create<ui::TableView>(frame);
    table->setBackgroundColor(ui::Color::clear());
    table->separatorStyle = 0;
    table->rowHeight = rowHeight;
    // Both pointers share the screen's own ownership count and merely point at the matching base
    // class. A new shared pointer made from the raw address would start a second count and destroy
    // the screen twice.
    table->setDataSource(
        std::shared_ptr<ui::TableViewDataSource>(screen, static_cast<ui::TableViewDataSource*>(screen.get())));
    table->setDelegate(
        std::shared_ptr<ui::TableViewDelegate>(screen, static_cast<ui::TableViewDelegate*>(screen.get())));
    return table;
}

// An input box of the group screens: the box image, a label and a field.
std::shared_ptr<ui::TextField> addInputBox(ui::View& parent, double y, const std::string& label,
                                           const std::shared_ptr<ui::TextFieldDelegate>& delegate) {
    const double w = 219, h = 41;
    auto box = ui::create<ui::ImageView>(ui::theme::image("pc_inputbox_another.png"));
    box->setFrame(ui::Rect((parent.bounds().size.width - w) / 2, y, w, h));
    // The text field lies inside this image view, so the box has to accept touches for the field
    // to be reached.
    box->setUserInteractionEnabled(true);
    parent.addSubview(box);
    auto lab = ui::create<ui::Label>(ui::Rect(5, (h - 30) / 2, 80, 30));
    lab->setText(label);
    lab->setTextColor(ui::theme::color("color_popinput_txt"));
    lab->setBackgroundColor(ui::Color::clear());
    box->addSubview(lab);
    // The label covers x 5 to 85 and the field takes what is left: 219 - 85 - 5 gives a width of
    // 129, with 5 free on the right. Both are 30 high and centred in the 41 of the box, at y 5.5.
    auto field = ui::create<ui::TextField>(ui::Rect(85, (h - 30) / 2, w - 85 - 5, 30));
    field->setBackgroundColor(ui::Color::clear());
    field->traits.autocapitalizationType = ui::Capitalization::None;
    field->traits.keyboardType = ui::KeyboardType::ASCIICapable;
    field->traits.returnKeyType = ui::ReturnKeyType::Done;
    field->delegate = delegate;
    box->addSubview(field);
    return field;
}

}  // namespace

// ---- the create dialog --------------------------------------------------------------

void ZVXmppCreateGroupView::init() {
    ZVDialogBaseImageView::init();
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
    // labTitle is used without a test, so the base class's init has to run before this line.
    labTitle->setText(L("创建家庭组"));
    setUserInteractionEnabled(true);
    // The field's delegate pointer is made from shared(), so a shared pointer must already own the
    // dialog when init runs. That is why this can't be done in a constructor.
    auto self = std::static_pointer_cast<ZVXmppCreateGroupView>(shared());
    tfGroupName = addInputBox(*this, 60, L("家庭名称:"),
                              std::shared_ptr<ui::TextFieldDelegate>(self, static_cast<ui::TextFieldDelegate*>(this)));
}

// Checks the login first and the name second. On either failure the dialog stays open with the
// typed text, because closing it is left to the delegate.
void ZVXmppCreateGroupView::onHitConfirmButton(ui::Control*) {
    if (!currentUser()) return hud()->showErrorWithStatus(L("请先登陆"), zvfamily::kNoticeSeconds);
    const std::string name = tfGroupName ? tfGroupName->text() : "";
    if (name.empty()) return hud()->showErrorWithStatus(L("家庭组名称不能为空"), zvfamily::kNoticeSeconds);
    // The delegate closes the dialog and drops its pointers to it, so nothing of this object
    // should be used after the call.
    if (auto d = delegate_.lock()) d->onHitConfirmButtonInXmppCreateGroupView(name);
}

void ZVXmppCreateGroupView::onHitCancelButton(ui::Control*) {
    if (auto d = delegate_.lock()) d->onHitCancelButtonInXmppCreateGroupView();
}

bool ZVXmppCreateGroupView::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// ---- create or join -------------------------------------------------------------------

std::shared_ptr<ZVXMPPCreateOrAddGroupViewController> ZVXMPPCreateOrAddGroupViewController::self() {
    return std::static_pointer_cast<ZVXMPPCreateOrAddGroupViewController>(sharedController());
}

void ZVXMPPCreateOrAddGroupViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    // The screen owns its buttons and the buttons own their closures. A strong pointer in a
    // closure would close that circle and keep the screen alive for good.
    std::weak_ptr<ZVXMPPCreateOrAddGroupViewController> weak = self();
    installBackButton(*this);
    auto root = view();
    auto fieldDelegate = std::shared_ptr<ui::TextFieldDelegate>(self(), static_cast<ui::TextFieldDelegate*>(this));
    tfGroupID = addInputBox(*root, 60, L("家庭ID:"), fieldDelegate);
    tfGroupPassword = addInputBox(*root, 126, L("家庭密码:"), fieldDelegate);
    tfGroupPassword->setSecureTextEntry(true);
    const double w = 219, h = 41, x = (root->bounds().size.width - w) / 2;
    // The join button starts at y 126 + 41 + 100 = 267. The create button is placed from its
    // frame, 25 below its lower edge: 267 + 41 + 25 = 333.
    btJoin = ui::create<ui::Button>(ui::Rect(x, 126 + h + 100, w, h));
    btJoin->setBackgroundImage(ui::theme::image("pc_button_login.png"));
    btJoin->setTitle(L("加入"));
    btJoin->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitBtnJionGroup();
        },
        ui::TouchUpInside);
    root->addSubview(btJoin);
    btCreate = ui::create<ui::Button>(ui::Rect(x, btJoin->frame().origin.y + h + 25, w, h));
    btCreate->setBackgroundImage(ui::theme::image("pc_button_black.png"));
    btCreate->setTitle(L("创建"));
    btCreate->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitBtnCreateGroup();
        },
        ui::TouchUpInside);
    root->addSubview(btCreate);
}

bool ZVXMPPCreateOrAddGroupViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void ZVXMPPCreateOrAddGroupViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Login and group id are checked before a request is made. An empty password is let through, and
// the service decides about it.
void ZVXMPPCreateOrAddGroupViewController::onHitBtnJionGroup() {
    auto user = currentUser();
    if (!user) return hud()->showErrorWithStatus(L("请先登陆"), zvfamily::kNoticeSeconds);
    const std::string groupID = tfGroupID ? tfGroupID->text() : "";
    if (groupID.empty()) return hud()->showErrorWithStatus(L("家庭ID不能为空"), zvfamily::kNoticeSeconds);
    const std::string password = tfGroupPassword ? tfGroupPassword->text() : "";
    std::weak_ptr<ZVXMPPCreateOrAddGroupViewController> weak = self();
    // User, id and password are captured by value: the text fields belong to the main queue, and
    // the screen may be gone while the request is still running.
    core::dispatch::global().async([weak, user, groupID, password] {
        const bool joined = ZVXmppUtil::sharedSingleton().joinXmppGroup(user, groupID, password);
        core::dispatch::main().async([weak, joined] {
            auto s = weak.lock();
            if (!s) return;
            if (!joined) return hud()->showErrorWithStatus(L("加入家庭组失败"), zvfamily::kNoticeSeconds);
            hud()->showSuccessWithStatus(L("成功加入家庭组"), zvfamily::kNoticeSeconds);
            // The group list observes this notification, so by the time the pop brings it back it
            // has already asked for its new rows. A failed join returns earlier and leaves the
            // form as it was.
            if (auto d = s->delegate_.lock()) d->didJionXmppGropuSuccess();
            core::NotificationCenter::defaultCenter().post(zvfamily::kJoinSuccess);
            if (auto nav = s->navigationController()) nav->popToRootViewControllerAnimated(true);
        });
    });
}

void ZVXMPPCreateOrAddGroupViewController::onHitBtnCreateGroup() {
    auto dialog = ui::create<ZVXmppCreateGroupView>();
    auto blur = ZVBlurModalView::initWithKeyWindow(dialog);
    // Nothing has been stored at this point, so leaving here changes no member.
    if (!blur) return;
    dialog->setXmppCreateGroupDelegate(
        std::shared_ptr<ZVXmppCreateGroupViewDelegate>(self(), static_cast<ZVXmppCreateGroupViewDelegate*>(this)));
    // Kept so that closeDialog can hide the modal view and detach the dialog later.
    createGroupView = dialog;
    blurModalView = blur;
    blur->show();
}

// Clearing the delegate stops a further tap on the vanishing dialog from reporting again. The
// members are tested first, so a call with no dialog open does nothing.
void ZVXMPPCreateOrAddGroupViewController::closeDialog() {
    if (blurModalView) blurModalView->hide();
    if (createGroupView) createGroupView->setXmppCreateGroupDelegate(nullptr);
    blurModalView.reset();
    createGroupView.reset();
}

void ZVXMPPCreateOrAddGroupViewController::onHitCancelButtonInXmppCreateGroupView() { closeDialog(); }

void ZVXMPPCreateOrAddGroupViewController::onHitConfirmButtonInXmppCreateGroupView(const std::string& name) {
    // The name refers to a local string of the dialog's handler and not to its text field, so it
    // stays valid after the dialog is dropped here.
    closeDialog();
    // Read again because the dialog passes on just the name, and the request needs the user as
    // well.
    auto user = currentUser();
    if (!user) return hud()->showErrorWithStatus(L("请先登陆"), zvfamily::kNoticeSeconds);
    // The password is a deployment's setting, and never written to the log.
    const std::string password = core::settings::text(zvfamily::kJoinPasswordSetting, zvfamily::kDefaultJoinPassword);
    std::weak_ptr<ZVXMPPCreateOrAddGroupViewController> weak = self();
    core::dispatch::global().async([weak, user, name, password] {
        Json reply = ZVXmppUtil::sharedSingleton().createXmppGroup(user, name, std::string(), 1, password);
        core::dispatch::main().async([weak, reply] {
            auto s = weak.lock();
            if (!s) return;
            // A request that failed gives no usable object, so this is sorted out before "ret" is
            // looked up.
            if (!reply.is_object() || reply.empty())
                return hud()->showErrorWithStatus(L("创建家庭组失败"), zvfamily::kNoticeSeconds);
            const std::string ret = core::json::stringValue(reply, "ret");
            // Text is compared here, since stringValue returns a string. Success takes the same
            // steps as a join: delegate, then notification, then the pop back to the list.
            if (ret == "0") {
                hud()->showSuccessWithStatus(L("成功创建家庭组"), zvfamily::kNoticeSeconds);
                if (auto d = s->delegate_.lock()) d->didCreateXmppGroupSuccess();
                core::NotificationCenter::defaultCenter().post(zvfamily::kCreateSuccess);
                if (auto nav = s->navigationController()) nav->popToRootViewControllerAnimated(true);
            } else if (ret == "1") {
                hud()->showErrorWithStatus(L("创建家庭组失败"), zvfamily::kNoticeSeconds);
            }
        });
    });
}

// ---- one group's member devices ---------------------------------------------------------

std::shared_ptr<ZVXMPPFriendsListViewController> ZVXMPPFriendsListViewController::self() {
    return std::static_pointer_cast<ZVXMPPFriendsListViewController>(sharedController());
}

// The closures hold the screen weakly, but the centre files them under this address. They have to
// go before another object can be placed there.
ZVXMPPFriendsListViewController::~ZVXMPPFriendsListViewController() { clearObservers(); }

void ZVXMPPFriendsListViewController::clearObservers() {
    auto& center = core::NotificationCenter::defaultCenter();
    center.removeObserver(this, zvxmpp::kBuddyOnline);
    center.removeObserver(this, zvxmpp::kBuddyOffline);
}

void ZVXMPPFriendsListViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    std::weak_ptr<ZVXMPPFriendsListViewController> weak = self();
    installBackButton(*this);
    auto root = view();
    const double w = root->bounds().size.width;
    auto header = ui::create<ui::ImageView>(ui::theme::image("pc_family_bg_house@2x.png"));
    header->setFrame(ui::Rect(0, 0, w, kHeaderHeight));
    root->addSubview(header);
    labGroupID = ui::create<ui::Label>(ui::Rect(20, 5, w - 120, 30));
    labGroupID->setTextColor(ui::Color::gray());
    labGroupID->setFont(ui::Font::systemFont(18));
    // The id may still be empty here. The group list loads this view first and calls setFriends
    // afterwards, which writes both labels again.
    labGroupID->setText("ID:" + groupID_);
    root->addSubview(labGroupID);
    labGroupPassword = ui::create<ui::Label>(ui::Rect(20, 35, w - 120, 30));
    labGroupPassword->setTextColor(ui::Color::gray());
    labGroupPassword->setFont(ui::Font::systemFont(18));
    labGroupPassword->setText(L("密码") + ":" + groupPassWord_);
    root->addSubview(labGroupPassword);
    auto exitImage = ui::theme::image("pc_family_button_quit@2x.png");
    // Without the image the height falls back to 30, so the button can still be tapped. It is
    // centred on y 35 whatever the height: with 30 it runs from 20 to 50.
    const double exitH = exitImage ? exitImage->size().height : 30;
    btExit = ui::create<ui::Button>(ui::Rect(w - 40 - 40, 35 - exitH / 2, 80, exitH));
    btExit->setImage(exitImage);
    btExit->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitBtnExitGroup();
        },
        ui::TouchUpInside);
    root->addSubview(btExit);
    // The lower bound of 0 keeps the height from turning negative in a view shorter than the
    // header and the 44 left free.
    tableView =
        makeTable(self(), ui::Rect(0, kHeaderHeight, w, std::max(0.0, root->bounds().size.height - kHeaderHeight - 44)),
                  kRowHeight);
    root->addSubview(tableView);
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(this, zvxmpp::kBuddyOnline, [weak](const core::Notification& n) {
        if (auto s = weak.lock()) s->newBuddyOnLine(n);
    });
    center.addObserver(this, zvxmpp::kBuddyOffline, [weak](const core::Notification& n) {
        if (auto s = weak.lock()) s->buddyWentOffLine(n);
    });
}

bool ZVXMPPFriendsListViewController::isMember(const Json& record) const {
    // Compared by bare address: a namesake of a member on another server is
    // not that member.
    const std::string bare = core::json::stringValue(record, "bareJid");
    // Without the configured domain no member's full address can be built, so nobody counts as a
    // member and no device is listed.
    auto domain = ZVSystemUtil::sharedSingleton().configEntry("203");
    if (bare.empty() || !domain || domain->empty()) return false;
    return std::any_of(friends_.begin(), friends_.end(), [&](const ZVXmppUserInfoPtr& f) {
        if (!f) return false;
        auto jid = net::XmppJid::make(f->userName, *domain, "");
        return jid && jid->bare() == bare;
    });
}

void ZVXMPPFriendsListViewController::setFriends(const std::vector<ZVXmppUserInfoPtr>& friends,
                                                 const std::string& groupID, const std::string& groupName,
                                                 const std::string& groupPassWord) {
    // Has to be set before the stored list is filtered below, because isMember reads it.
    friends_ = friends;
    groupID_ = groupID;
    groupName_ = groupName;
    groupPassWord_ = groupPassWord;
    // The labels exist once the view has loaded. Before that the stored members are enough, as
    // viewDidLoad builds its texts from them.
    if (labGroupPassword) labGroupPassword->setText(L("密  码") + ":" + groupPassWord);
    if (labGroupID) labGroupID->setText(L("家庭ID") + ":" + groupID);
    // The rows are rebuilt from the stored friend list, so a second call replaces the devices of
    // the first group instead of adding to them.
    online_.clear();
    auto list = ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList);
    if (list && list->is_array())
        for (const auto& e : *list)
            if (e.is_object() && isMember(e)) online_.push_back(e);
    if (tableView) tableView->reloadData();
}

ui::TableViewCellPtr ZVXMPPFriendsListViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    static constexpr const char* kIdentifier = "xmppFriendDeviceCell";
    auto cell = table.dequeueReusableCell(kIdentifier);
    const double w = table.bounds().size.width;
    // Points at the row's pull button on both paths below, whether the cell is new or reused, so
    // that tag and resource can be set in one place.
    std::shared_ptr<ZVHorButton> pull;
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, kIdentifier);
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        cell->setBackgroundColor(ui::Color::clear());
        pull = ui::create<ZVHorButton>(ui::Rect(w - 40 - 30, 40 - 20, 60, 40));
        pull->setImage(ui::theme::image("play_sidebar_pullscreen_1@2x.png"));
        pull->setImage(ui::theme::image("play_sidebar_pullscreen_2@2x.png"), ui::StateHighlighted);
        std::weak_ptr<ZVXMPPFriendsListViewController> weak = self();
        pull->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitBtnLaPing(&c);
            },
            ui::TouchUpInside);
        cell->contentView()->addSubview(pull);
        cell->contentView()->addSubview(separator(kRowHeight - 1, w));
    } else {
        // A reused cell already has its button, which is found by its type. Adding another one
        // here would pile up buttons as rows are reused.
        for (const auto& v : cell->contentView()->subviews())
            if (auto b = std::dynamic_pointer_cast<ZVHorButton>(v)) pull = b;
    }
    // The list is indexed without a check, so a change to online_ has to be followed by a reload
    // of the table, as the methods that change it do.
    const Json& entry = online_[static_cast<size_t>(ip.row)];
    const std::string user = core::json::stringValue(entry, "userName");
    const std::string resource = core::json::stringValue(entry, "resource");
    cell->textLabel()->setText(user);
    cell->textLabel()->setTextColor(ui::Color::whiteColor());
    cell->textLabel()->setBackgroundColor(ui::Color::clear());
    // The beginning of the resource picks the icon: 3_ and 1_ show a phone and anything else a
    // pad, so 4_x_ gets the pad, and so does an empty resource.
    const bool phone = startsWith(resource, "3_") || startsWith(resource, "1_");
    cell->imageView()->setImage(ui::theme::image(phone ? "commen_icon_phone.png" : "commen_icon_pad.png"));
    if (pull) {
        // Both values are written again for a reused cell, which may have served another device.
        // Row 3 gets kPullTagBase + 3, and onHitBtnLaPing takes the base off again to find the
        // row.
        pull->setTag(kPullTagBase + ip.row);
        pull->myType = resource;
    }
    core::log::infof("[item title]:%s", user.c_str());
    return cell;
}

void ZVXMPPFriendsListViewController::onHitBtnLaPing(ui::Control* sender) {
    auto button = dynamic_cast<ZVHorButton*>(sender);
    if (!button) return;
    const int index = button->tag() - kPullTagBase;
    // Devices can leave the list between the layout of the button and the tap, so the row is
    // checked against the list as it is now.
    if (index < 0 || static_cast<size_t>(index) >= online_.size()) return;
    auto domain = ZVSystemUtil::sharedSingleton().configEntry("203");
    if (!domain || domain->empty()) {
        core::log::info("family: no XMPP domain (configuration 203); no pull sent");
        return;
    }
    const std::string user = core::json::stringValue(online_[static_cast<size_t>(index)], "userName");
    ZVXMPPServerUtil::sharedSingleton().xmppPullScreenWithFriend(user + "@" + *domain + "/" + button->myType);
}

namespace {

// The online-device record a presence notification carries.
std::optional<Json> recordOf(const core::Notification& n) {
    auto user = core::infoGet<std::string>(n.userInfo, "userName");
    auto resource = core::infoGet<std::string>(n.userInfo, "resource");
    auto bare = core::infoGet<std::string>(n.userInfo, "bareJid");
    // A record lacking one of the three is dropped whole, since neither the membership test nor
    // the comparison with listed rows could work on part of it.
    if (!user || !resource || !bare) return std::nullopt;
    // Rows are found by comparing whole records, so a key added here would also have to be in the
    // stored friend list, or the same device would no longer compare equal.
    return Json{{"userName", *user}, {"resource", *resource}, {"bareJid", *bare}};
}

}  // namespace

void ZVXMPPFriendsListViewController::newBuddyOnLine(const core::Notification& n) {
    auto record = recordOf(n);
    if (!record || !isMember(*record)) return;
    // Repeated presence of a listed device adds no second row. Two devices of one user differ in
    // their resource and so get a row each.
    if (std::find(online_.begin(), online_.end(), *record) != online_.end()) return;
    online_.push_back(*record);
    if (tableView) tableView->reloadData();
}

void ZVXMPPFriendsListViewController::buddyWentOffLine(const core::Notification& n) {
    auto gone = recordOf(n);
    if (!gone) return;
    // No membership test is needed here: a device that isn't listed removes nothing, and the
    // unchanged size then spares the reload.
    const auto before = online_.size();
    // The whole record has to match, so the same user's other devices stay in the list.
    online_.erase(std::remove(online_.begin(), online_.end(), *gone), online_.end());
    if (online_.size() != before && tableView) tableView->reloadData();
}

void ZVXMPPFriendsListViewController::onHitBtnExitGroup() {
    auto user = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent);
    // Copied on the main queue, because setFriends may replace the member while the request runs.
    const std::string groupID = groupID_;
    std::weak_ptr<ZVXMPPFriendsListViewController> weak = self();
    core::dispatch::global().async([weak, user, groupID] {
        const bool left = ZVXmppUtil::sharedSingleton().exitXmppGroup(user, groupID);
        core::dispatch::main().async([weak, left] {
            auto s = weak.lock();
            if (!s) return;
            if (!left) return hud()->showErrorWithStatus(L("退出家庭组失败"), zvfamily::kNoticeSeconds);
            hud()->showSuccessWithStatus(L("退出家庭组成功"), zvfamily::kNoticeSeconds);
            // The delegate is the group list, which starts fetching its rows again before the pop
            // brings it back into view.
            if (auto d = s->delegate_.lock()) d->didExitXmppGroupSuccess();
            if (auto nav = s->navigationController()) nav->popToRootViewControllerAnimated(true);
        });
    });
}

void ZVXMPPFriendsListViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- the group list -----------------------------------------------------------------

std::shared_ptr<ZVXMPPGroupViewController> ZVXMPPGroupViewController::self() {
    return std::static_pointer_cast<ZVXMPPGroupViewController>(sharedController());
}

ZVXMPPGroupViewController::~ZVXMPPGroupViewController() {
    // Given without a name, this removes both observers, the one for created and the one for
    // joined groups.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ZVXMPPGroupViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    std::weak_ptr<ZVXMPPGroupViewController> weak = self();
    installBackButton(*this);
    auto root = view();
    tableView = makeTable(
        self(), ui::Rect(0, 0, root->bounds().size.width, std::max(0.0, root->bounds().size.height - 44)), kRowHeight);
    root->addSubview(tableView);
    groups_.clear();
    isPushFriendList = false;
    // The answer comes by way of the main queue, so it can't arrive in the middle of this method,
    // and the observers are in place by then.
    reloadXmppGroupList();
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(this, zvfamily::kCreateSuccess, [weak](const core::Notification& n) {
        if (auto s = weak.lock()) s->createXmppGroupSuccess(n);
    });
    center.addObserver(this, zvfamily::kJoinSuccess, [weak](const core::Notification& n) {
        if (auto s = weak.lock()) s->jionXmppGroupSuccess(n);
    });
}

void ZVXMPPGroupViewController::viewWillDisappear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillDisappear(animated);
    isPushFriendList = false;
    // Makes a member fetch that is still running stale. One started at generation 4 finds 5 when
    // it returns and opens no device screen over whatever is shown by then.
    ++fetchGeneration_;
}

void ZVXMPPGroupViewController::backAction() {
    // Removed here without waiting for the destructor, so that a late notification doesn't start
    // another fetch for a screen being dismissed.
    core::NotificationCenter::defaultCenter().removeObserver(this);
    dismissViewControllerAnimated(true);
}

// Serves the first load as well as the changes reported later. The service call returns its result
// directly and so holds up its thread, which is why it runs on the global queue.
void ZVXMPPGroupViewController::reloadXmppGroupList() {
    auto user = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent);
    std::weak_ptr<ZVXMPPGroupViewController> weak = self();
    core::dispatch::global().async([weak, user] {
        auto groups = ZVXmppUtil::sharedSingleton().getXmppGroupInfoList(user);
        core::dispatch::main().async([weak, groups] {
            auto s = weak.lock();
            if (!s) return;
            // An answered list replaces the rows, an empty one too; a failed
            // fetch keeps what is shown.
            if (groups) s->groups_ = *groups;
            if (s->tableView) s->tableView->reloadData();
        });
    });
}

void ZVXMPPGroupViewController::getGroupFriendList(const ZVXmppGroupInfoPtr& group) {
    if (!group) return;
    std::weak_ptr<ZVXMPPGroupViewController> weak = self();
    // Noted on the main queue before the fetch starts, for comparison with the current value when
    // the answer arrives.
    const uint64_t generation = fetchGeneration_;
    const std::string groupID = group->groupID;
    core::dispatch::global().async([weak, group, groupID, generation] {
        auto members = ZVXmppUtil::sharedSingleton().getXmppFriendsInfo(groupID);
        core::dispatch::main().async([weak, group, members, generation] {
            auto s = weak.lock();
            if (!s) return;
            // Cleared ahead of the returns below, so that a failed or empty answer also lets the
            // next tap through.
            s->isPushFriendList = false;
            if (generation != s->fetchGeneration_) return;  // the list has gone meanwhile
            if (!members || members->empty()) return;
            auto list = ui::create<ZVXMPPFriendsListViewController>(group->groupName, "");
            // The device screen reports a left group through this pointer. It shares the ownership
            // count of the list held in s.
            list->setXmppFriendListDelegate(std::shared_ptr<ZVXMPPFriendListViewCtlDelegate>(
                s, static_cast<ZVXMPPFriendListViewCtlDelegate*>(s.get())));
            if (auto nav = s->navigationController()) nav->pushViewController(list, true);
            list->view();  // loaded first, so the texts it sets stay
            list->setFriends(*members, group->groupID, group->groupName, group->joinPassword);
        });
    });
}

void ZVXMPPGroupViewController::createXmppGroupSuccess(const core::Notification&) { reloadXmppGroupList(); }
void ZVXMPPGroupViewController::jionXmppGroupSuccess(const core::Notification&) { reloadXmppGroupList(); }
void ZVXMPPGroupViewController::didExitXmppGroupSuccess() { reloadXmppGroupList(); }

int ZVXMPPGroupViewController::numberOfRows(ui::TableView&, int section) {
    // The other section holds the single row for creating or joining, which is therefore shown
    // even when there are no groups.
    return section == 0 ? static_cast<int>(groups_.size()) : 1;
}

ui::TableViewCellPtr ZVXMPPGroupViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    static constexpr const char* kIdentifier = "xmppGroupCell";
    auto cell = table.dequeueReusableCell(kIdentifier);
    const double w = table.bounds().size.width;
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCell::Style::Default, kIdentifier);
        cell->setBackgroundColor(ui::Color::clear());
        auto selected = ui::create<ui::View>(ui::Rect(0, 0, w, kRowHeight));
        selected->setBackgroundColor(ui::Color::black());
        cell->setSelectedBackgroundView(selected);
        cell->contentView()->addSubview(separator(kRowHeight - 1, w));
    }
    // A reused row drops the plus of the create row.
    if (auto plus = cell->contentView()->viewWithTag(7)) plus->removeFromSuperview();
    if (ip.section == 0) {
        const auto& g = groups_[static_cast<size_t>(ip.row)];
        // A group without its details still takes up a row, with an empty title. Row numbers thus
        // stay equal to positions in groups_, which didSelectRow relies on.
        cell->textLabel()->setText(g && g->groupInfo ? g->groupInfo->groupName : "");
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
        cell->textLabel()->setTextColor(ui::theme::color("textcolor_4"));
        cell->textLabel()->setHighlightedTextColor(ui::theme::color("textcolor_8"));
        cell->imageView()->setImage(ui::theme::image("pc_family_icon_house_1.png"));
        cell->imageView()->setHighlightedImage(ui::theme::image("pc_family_icon_house_2.png"));
        cell->accessoryType = ui::TableViewCell::AccessoryType::DisclosureIndicator;
    } else {
        // Both sections share one cell identifier, so a cell may come from the other kind of row.
        // Alignment, images and accessory are therefore set in both branches.
        cell->textLabel()->setText(L("创建/加入"));
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setTextColor(ui::Color::gray());
        cell->imageView()->setImage(nullptr);
        cell->imageView()->setHighlightedImage(nullptr);
        cell->accessoryType = ui::TableViewCell::AccessoryType::None;
        auto plus = ui::create<ui::ImageView>(ui::theme::image("pc_icon_plus.png"));
        plus->setFrame(ui::Rect(105, (kRowHeight - 13) / 2, 13, 13));
        // The tag by which the next use of this cell finds the plus and removes it.
        plus->setTag(7);
        cell->contentView()->addSubview(plus);
    }
    return cell;
}

void ZVXMPPGroupViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.section == 1) {
        // No delegate is set on this screen: the list learns of a created or joined group through
        // the two notifications it observes.
        auto join = ui::create<ZVXMPPCreateOrAddGroupViewController>(L("加入家庭"), "");
        if (auto nav = navigationController()) nav->pushViewController(join, true);
        return;
    }
    // One member fetch at a time; the next tap is taken once it has ended.
    if (isPushFriendList) return;
    // The rows on screen can be older than groups_, so the position and the entry are checked
    // before use.
    if (static_cast<size_t>(ip.row) >= groups_.size() || !groups_[static_cast<size_t>(ip.row)]) return;
    // Set after the checks, so that a tap refused there doesn't block the following ones. The
    // answer of the fetch or leaving the screen clears it again.
    isPushFriendList = true;
    getGroupFriendList(groups_[static_cast<size_t>(ip.row)]->groupInfo);
}
