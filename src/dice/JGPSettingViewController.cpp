/*
 * Builds and runs the sliding settings panel. presentFrom creates it with a variant, and
 * viewDidLoad turns that variant into the two row lists and adjusts the nib's views. The table
 * callbacks then render those lists with one of three cell classes. Row callbacks write each
 * change into the shared AppConfigurationManager store first and post the matching notification
 * after it. Closing goes removeMeAnimate, then removeMe, then finishAction_, so an entry's screen
 * is pushed only once the panel has been dismissed. Callbacks that outlive a call hold the panel
 * weakly, so they do not keep a closed panel alive.
 */
#include "dice/JGPSettingViewController.h"

#include <algorithm>

#include "app/AppConfigurationManager.h"
#include "app/AppDelegate.h"
#include "app/PromptViewCreator.h"
#include "dice/JGPAboutUsViewController.h"
#include "dice/JGPHistoryViewController.h"
#include "dice/JGPSettingCellNibs.h"
#include "dice/JGPSettingMoreTableViewCell.h"
#include "kit/foundation/notification_center.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/screen.h"
#include "kit/ui/window.h"
#include "share/JGPShareAppViewController.h"
#include "ui/Addition.h"

namespace {

// These titles double as cell-kind markers. settingCellForIndexPath picks the -/+ cell by
// comparing row titles against them, so row titles and these constants must match exactly.
constexpr const char* kTitleDiceCount = "骰子数量";
constexpr const char* kTitleSpeed = "红包速度";
constexpr const char* kTitleGameTime = "游戏时间";

// The next speed text for a step; unknown texts stay as they are.
std::string steppedSpeed(const std::string& speed, int64_t step) {
    // Ordered along the scale. Only the sign of step is used, so each call moves at most one
    // place.
    static const char* const kSpeeds[] = {"慢", "中", "快"};
    const auto* found = std::find(std::begin(kSpeeds), std::end(kSpeeds), speed);
    if (found == std::end(kSpeeds)) return speed;
    // Clamped to 0..2, so stepping past either end keeps the end value. For example, index 2 with
    // step +1 stays 2, and index 1 with step -5 becomes 0.
    const long index = std::clamp(long(found - std::begin(kSpeeds)) + (step < 0 ? -1 : 1), 0L, 2L);
    return kSpeeds[index];
}

// Width of the main screen's bounds. Both the parked position and the shown position of the panel
// are measured from it.
double screenWidth() {
    return kit::Screen::main().bounds().width();
}

}  // namespace

std::shared_ptr<JGPSettingViewController> JGPSettingViewController::make() {
    return kit::make<JGPSettingViewController>();
}

JGPSettingViewController::JGPSettingViewController(kit::MakeKey key)
    : JGPBaseViewController(key, std::string("JGPSettingViewController")) {
    // Run on every construction. Later registrations do nothing, and both must exist before the
    // view and its cells load.
    registerJGPSettingViewControllerNib();
    registerJGPSettingCellNibs();
}

JGPSettingViewController::~JGPSettingViewController() = default;

std::shared_ptr<JGPSettingViewController> JGPSettingViewController::presentFrom(
    kit::ViewController& presenter, const std::shared_ptr<JGPSettingViewController>& previous,
    int settingType) {
    // The old panel is removed without animation before the new one is made, so the caller's
    // previous panel is gone first.
    if (previous) previous->dismissViewController(false, [] {});
    auto panel = make();
    // Must come before setBgView, because that loads the view, and viewDidLoad reads settingType_
    // to build the rows.
    panel->setSettingType(settingType);
    // The snapshot is taken before presenting, so it shows the caller's screen under the dimming
    // mask.
    panel->setBgView(kit::Screen::main().snapshotViewAfterScreenUpdates(true));
    std::weak_ptr<JGPSettingViewController> weakPanel = panel;
    // The slide-in starts only in the completion, once the panel is on screen. The weak capture
    // skips the slide for a panel already freed.
    presenter.presentViewController(panel, false, [weakPanel] {
        if (auto shown = weakPanel.lock()) shown->showMeAnimate();
    });
    return panel;
}

void JGPSettingViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();

    // Both outlets are weak and may be empty, so each use below checks them.
    auto mainList = settingTableView();
    auto moreList = moreTableView();
    switch (settingType_) {
        case JGPSettingTypeDice:
            // The second list's single entry. Its empty key and icon name make it a plain entry
            // row.
            moreCellInfoList_ = {{"骰子记录", "", "history"}};
            settingCellInfoList_ = {
                {"音效", AppConfigurationManager::kSettingKeySound, ""},
                {"一键洗牌", AppConfigurationManager::kSettingKeyOneKey, ""},
                {"刮卡开牌", AppConfigurationManager::kSettingKeyScratch, ""},
                {kTitleDiceCount, AppConfigurationManager::kSettingKeyDiceNum, ""}};
            // Sets a 10-point gap between the four main rows and the first separator line.
            if (auto gap = constraint()) gap->setConstant(10);
            // The nib turns touches off on the second list, and only this variant turns them back
            // on.
            if (moreList) moreList->setUserInteractionEnabled(true);
            break;
        case JGPSettingTypeChoose:
            // Entries rather than settings: their keys are empty and they carry icons only. They
            // are rendered with the entry cell in the main list.
            settingCellInfoList_ = {{"分享应用", "", "share_app"}, {"关于我们", "", "about_us"}};
            // The nib leaves the main list unselectable, and this is the only variant whose rows
            // act on selection.
            if (mainList) mainList->setAllowsSelection(true);
            if (moreList) moreList->setHidden(true);
            if (cellLine_) cellLine_->setHidden(true);
            if (bottomCellLine_) bottomCellLine_->setHidden(true);
            break;
        case JGPSettingTypeRedEnvelope:
            settingCellInfoList_ = {
                {kTitleSpeed, AppConfigurationManager::kSettingRedEnvelopeSpeed, ""},
                {kTitleGameTime, AppConfigurationManager::kSettingRedEnvelopeGameTime, ""}};
            // Only two rows here. The main list stays unselectable, so the rows change only
            // through their -/+ buttons.
            if (moreList) moreList->setHidden(true);
            if (cellLine_) cellLine_->setHidden(true);
            if (bottomCellLine_) bottomCellLine_->setHidden(true);
            break;
        // An unknown type leaves both lists empty, so both tables report zero rows.
        default:
            break;
    }

    // The panel starts just outside the right edge.
    if (panelXContraint_) panelXContraint_->setConstant(screenWidth());
    // Laying out now gives panelView_ its real frame, whose width showMeAnimate needs to compute
    // the shown position.
    view()->updateConstraintsIfNeeded();
    view()->layoutIfNeeded();

    if (panelView_) {
        const kit::LayerPtr& layer = panelView_->layer();
        layer->setShadowColor(kit::Color::black());
        layer->setShadowOpacity(0.4);
        layer->setShadowOffset({1, 1});
        layer->setShadowRadius(2);
    }
}

void JGPSettingViewController::setBgView(const kit::ViewPtr& view) {
    // The previous snapshot is taken out first, so replacing it does not stack two backgrounds.
    if (bgView_) bgView_->removeFromSuperview();
    bgView_ = view;
    // view() loads the view, running viewDidLoad, even when the passed view is null.
    kit::ViewPtr root = this->view();
    if (!view) return;
    root->addSubview(view);
    // Sent to the back so the mask and the panel draw over the snapshot.
    root->sendSubviewToBack(view);
}

// ---- Showing and closing ----

void JGPSettingViewController::beginSlide(double maskAlpha, double panelX) {
    // Opens one animation block. Callers may add to it, such as a stop handler, and must close it
    // with commitAnimations.
    kit::View::beginAnimations(kAnimationName);
    kit::View::setAnimationCurve(kit::AnimationCurve::EaseOut);
    kit::View::setAnimationDuration(kSlideDuration);
    kit::View::setAnimationDelegate(sharedAs<JGPSettingViewController>());
    if (maskButton_) maskButton_->setAlpha(maskAlpha);
    // Changing the constant and laying out inside the block is what makes the panel move smoothly
    // instead of jumping.
    if (panelXContraint_) panelXContraint_->setConstant(panelX);
    view()->updateConstraintsIfNeeded();
    view()->layoutIfNeeded();
}

void JGPSettingViewController::showMeAnimate() {
    // Without a panel view, the target is screenWidth itself, which is the parked position.
    // Example: a 375-point screen with a 240-point panel gives 135, so the panel's right edge
    // meets the screen's right edge.
    const double panelWidth = panelView_ ? panelView_->frame().width() : 0;
    beginSlide(kMaskAlpha, screenWidth() - panelWidth);
    kit::View::commitAnimations();
}

void JGPSettingViewController::removeMeAnimate() {
    // Held weakly, so the stop handler does not keep the panel alive until the animation ends.
    std::weak_ptr<JGPSettingViewController> weakSelf = sharedAs<JGPSettingViewController>();
    beginSlide(0, screenWidth());
    // Set between beginSlide and commitAnimations so it belongs to this slide-out. removeMe runs
    // only once the animation stops.
    kit::View::setAnimationDidStopHandler([weakSelf](const std::string&, bool) {
        if (auto panel = weakSelf.lock()) panel->removeMe();
    });
    kit::View::commitAnimations();
}

void JGPSettingViewController::removeMe() {
    std::weak_ptr<JGPSettingViewController> weakSelf = sharedAs<JGPSettingViewController>();
    // Dismissed without animation, because the slide-out has already moved the panel off screen.
    dismissViewController(false, [weakSelf] {
        auto panel = weakSelf.lock();
        if (!panel || !panel->finishAction_) return;
        // Once only, and without the panel holding its own action while it runs.
        std::function<void()> action = std::move(panel->finishAction_);
        panel->finishAction_ = nullptr;
        // Runs only after dismissal has completed, so the entry's push happens once the panel is
        // gone.
        action();
    });
}

void JGPSettingViewController::actionClose(kit::Control*) {
    // The mask sets no action of its own; it only slides the panel out.
    removeMeAnimate();
}

// ---- Pushes ----

void JGPSettingViewController::pushOnRootNavigation(const kit::ViewControllerPtr& controller) {
    // Does nothing when there is no app delegate, no window, or a root view controller that is not
    // a navigation controller.
    auto app = AppDelegate::current();
    if (!app || !app->window()) return;
    auto nav =
        std::dynamic_pointer_cast<kit::NavigationController>(app->window()->rootViewController());
    if (nav) nav->pushViewController(controller, true);
}

void JGPSettingViewController::shareApp() {
    pushOnRootNavigation(JGPShareAppViewController::make());
}

void JGPSettingViewController::showHistory() {
    pushOnRootNavigation(JGPHistoryViewController::make());
}

void JGPSettingViewController::showAboutUs() {
    pushOnRootNavigation(JGPAboutUsViewController::make());
}

// ---- Tables ----

long JGPSettingViewController::tableViewNumberOfRowsInSection(kit::TableView& table, long) {
    // Tables are told apart by identity against the outlets. An unknown table, or one whose outlet
    // is gone, gets zero rows.
    if (&table == moreTableView().get()) return long(moreCellInfoList_.size());
    if (&table == settingTableView().get()) return long(settingCellInfoList_.size());
    return 0;
}

std::optional<double> JGPSettingViewController::tableViewHeightForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath&) {
    // Any table other than the second list, including an unknown one, gets the main row height.
    return &table == moreTableView().get() ? kMoreRowHeight : kMainRowHeight;
}

kit::TableViewCellPtr JGPSettingViewController::tableViewCellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    if (&table == settingTableView().get()) return settingCellForIndexPath(path);
    if (&table == moreTableView().get()) return moreCellForIndexPath(path);
    // A bare fallback cell, so this call always returns a cell.
    return kit::make<kit::TableViewCell>();
}

kit::TableViewCellPtr JGPSettingViewController::moreCellForIndexPath(const kit::IndexPath& path) {
    auto table = moreTableView();
    // A missing table or an out-of-range row gets a bare cell instead of indexing past the list.
    if (!table || path.row < 0 || size_t(path.row) >= moreCellInfoList_.size()) {
        return kit::make<kit::TableViewCell>();
    }
    const JGPSettingCellInfo& info = moreCellInfoList_[size_t(path.row)];
    auto cell = dequeOrCreateInTable<JGPSettingMoreTableViewCell>(*table);
    cell->fillIcon(info.icon, info.title);
    return cell;
}

kit::TableViewCellPtr JGPSettingViewController::settingCellForIndexPath(
    const kit::IndexPath& path) {
    auto table = settingTableView();
    if (!table || path.row < 0 || size_t(path.row) >= settingCellInfoList_.size()) {
        return kit::make<kit::TableViewCell>();
    }
    const JGPSettingCellInfo& info = settingCellInfoList_[size_t(path.row)];
    auto store = AppConfigurationManager::sharedInstance();
    // Handed to the cells as their delegate, so their touches come back to this panel.
    auto self = sharedAs<JGPSettingViewController>();

    // Checked first because the entry rows have titles outside the three -/+ titles, so the tests
    // below would send them to a switch cell.
    if (settingType_ == JGPSettingTypeChoose) {
        auto cell = dequeOrCreateInTable<JGPSettingMoreTableViewCell>(*table);
        cell->fillIcon(info.icon, info.title);
        return cell;
    }
    // The -/+ rows are recognised by title alone. Every other row becomes a switch bound to its
    // key.
    if (info.title == kTitleDiceCount || info.title == kTitleSpeed ||
        info.title == kTitleGameTime) {
        auto cell = dequeOrCreateInTable<JGPSettingDictNumTableViewCell>(*table);
        if (info.title == kTitleDiceCount) {
            // Each -/+ row shows the store's current value: the dice count, the speed text or the
            // game-time text.
            cell->fillWithTitle(info.title, store->diceCount());
        } else if (info.title == kTitleSpeed) {
            cell->fillWithTitle(info.title, store->gameSpeed());
        } else {
            cell->fillWithTitle(info.title, store->gameTime());
        }
        cell->setDelegate(self);
        return cell;
    }
    auto cell = dequeOrCreateInTable<JGPSettingTableViewCell>(*table);
    // The switch shows the stored boolean for the row's key.
    cell->fillWithTitle(info.title, store->fetchBoolValueForKey(info.key));
    cell->setDelegate(self);
    return cell;
}

void JGPSettingViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                                                const kit::IndexPath& path) {
    // Deselected at once so the row does not stay highlighted while the panel slides out.
    table.deselectRowAtIndexPath(path, true);
    std::weak_ptr<JGPSettingViewController> weakSelf = sharedAs<JGPSettingViewController>();
    // send wraps a member function in a closure that holds the panel weakly, so finishAction_ does
    // not keep its own panel alive.
    auto send = [weakSelf](void (JGPSettingViewController::*action)()) {
        return [weakSelf, action] {
            if (auto panel = weakSelf.lock()) ((*panel).*action)();
        };
    };
    if (&table == moreTableView().get()) {
        // In the dice variant, row 0 of the second list is the records entry.
        if (settingType_ == JGPSettingTypeDice && path.row == 0) {
            finishAction_ = send(&JGPSettingViewController::showHistory);
        }
    } else if (&table == settingTableView().get() && settingType_ == JGPSettingTypeChoose) {
        // The row order matches the entry list in viewDidLoad: row 0 shares the app and row 1
        // opens the about screen.
        if (path.row == 0) finishAction_ = send(&JGPSettingViewController::shareApp);
        if (path.row == 1) finishAction_ = send(&JGPSettingViewController::showAboutUs);
    }
    // Every selection closes the panel, whether or not it set an action.
    removeMeAnimate();
}

// ---- Rows ----

void JGPSettingViewController::settingStateDidChange(JGPSettingTableViewCell& cell, bool newState) {
    auto table = settingTableView();
    if (!table) return;
    // The row is looked up from the cell rather than stored, because cells are reused between
    // rows.
    std::optional<kit::IndexPath> path = table->indexPathForCell(cell);
    // A cell no longer in the table, or a row past the list, changes nothing.
    if (!path || path->row < 0 || size_t(path->row) >= settingCellInfoList_.size()) return;
    const std::string& key = settingCellInfoList_[size_t(path->row)].key;
    // Saved before posting, so observers read the new value from the store.
    AppConfigurationManager::sharedInstance()->saveBoolValueForKey(key, newState);

    const char* name = nullptr;
    if (key == AppConfigurationManager::kSettingKeySound) name = kSoundDidChangeNotification;
    if (key == AppConfigurationManager::kSettingKeyOneKey) name = kOneKeyDidChangeNotification;
    if (key == AppConfigurationManager::kSettingKeyScratch) name = kScratchDidChangeNotification;
    // Switches with any other key are saved but post nothing.
    if (!name) return;
    kit::NotificationCenter::defaultCenter().post(
        name, this, kit::Value(kit::Value::Dictionary{{kStateKey, kit::Value(newState)}}));
}

void JGPSettingViewController::settingDiceNumCell(JGPSettingDictNumTableViewCell& cell,
                                                  int64_t valueChange) {
    auto store = AppConfigurationManager::sharedInstance();
    if (settingType_ == JGPSettingTypeDice) {
        // Example: with the stored count at the maximum and valueChange of +1, the sum is one
        // over. The toast shows, and the maximum is saved and posted again.
        int64_t count = store->diceCount() + valueChange;
        if (count > kMaxDiceCount) {
            PromptViewCreator::sharedInstance()->showLittleLittlePromptViewWithMessage(
                kDiceMostMessage);
            count = kMaxDiceCount;
        } else if (count < kMinDiceCount) {
            PromptViewCreator::sharedInstance()->showLittleLittlePromptViewWithMessage(
                kDiceLeastMessage);
            count = kMinDiceCount;
        }
        // Saved, shown and posted even when clamping left the count unchanged.
        store->saveDiceCount(count);
        cell.renewCount(count);
        kit::NotificationCenter::defaultCenter().post(
            kDiceNumDidChangeNotification, this,
            kit::Value(kit::Value::Dictionary{{kDiceNumKey, kit::Value(count)}}));
        return;
    }
    // Any type other than the dice and red-envelope variants ignores the buttons.
    if (settingType_ != JGPSettingTypeRedEnvelope) return;

    auto table = settingTableView();
    // Row 0 of the red-envelope list is the speed. Any other row, or a cell not found in the
    // table, is treated as the game time.
    std::optional<kit::IndexPath> path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (path && path->row == 0) {
        const std::string stored = store->gameSpeed();
        const std::string next = steppedSpeed(stored, valueChange);
        // Written only when the step moved the value. At either end, or for an unknown stored
        // text, the cell is still refreshed.
        if (next != stored) store->saveGameSpeed(next);
        cell.renewSpeed(next);
    } else {
        // Not a step: any decrease selects the text 30秒, and any increase or zero selects 60秒.
        const std::string time = valueChange < 0 ? "30秒" : "60秒";
        store->saveGameTime(time);
        cell.renewGameTime(time);
    }
}
