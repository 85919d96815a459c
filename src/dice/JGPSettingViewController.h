// The settings panel: one screen class that the home menu, the dice game and the red-envelope menu
// each open in their own variant. It is presented without animation over a snapshot of the whole
// screen; a dimming mask fades in over the snapshot and the panel slides in from the right edge.
//
// Variants (settingType, set before the view loads, since loading the view builds the rows):
// - JGPSettingTypeChoose (0, home menu): entries "分享应用" and "关于我们";
// - JGPSettingTypeDice (1, dice game): switches "音效", "一键洗牌", "刮卡开牌", the dice count with
//   -/+ buttons, and in a second list the entry "骰子记录";
// - JGPSettingTypeRedEnvelope (2, red-envelope menu): envelope speed and game time with -/+.
//
// Every change is written into the settings store at once; then the dice game's notifications are
// posted (object: the panel), so an observer always finds the new value stored. Selecting an entry
// or touching the mask slides the panel out; once it has been dismissed, the entry's screen is
// pushed onto the app's root navigation controller.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppConfigurationManager.h"
#include "app/JGPBaseViewController.h"
#include "dice/JGPSettingDictNumTableViewCell.h"
#include "dice/JGPSettingTableViewCell.h"
#include "kit/ui/button.h"
#include "kit/ui/constraint.h"
#include "kit/ui/table_view.h"
#include "kit/ui/view_animation.h"

enum JGPSettingType : int {
    JGPSettingTypeChoose = 0,
    JGPSettingTypeDice = 1,
    JGPSettingTypeRedEnvelope = 2,
};

// One row: its title (which also decides the kind of cell) and either a settings key of the store
// or an icon's image name.
struct JGPSettingCellInfo {
    std::string title;
    std::string key;
    std::string icon;
};

class JGPSettingViewController : public JGPBaseViewController,
                                 public kit::TableViewDataSource,
                                 public kit::TableViewDelegate,
                                 public JGPSettingDictNumTableViewCellDelegate,
                                 public JGPSettingTableViewCellDelegate,
                                 public kit::ViewAnimationDelegate {
  public:
    // Notifications (default centre), each posted after the store holds the new value.
    static constexpr const char* kSoundDidChangeNotification = "jgpSettingSoundDidChange";
    static constexpr const char* kOneKeyDidChangeNotification = "jgpSettingOneKeyDidChange";
    static constexpr const char* kScratchDidChangeNotification = "jgpSettingScratchDidChange";
    static constexpr const char* kDiceNumDidChangeNotification = "jgpDiceNumDidChange";
    // userInfo keys: the switch's new state (bool), the new dice count (integer).
    static constexpr const char* kStateKey = "jgpSettingState";
    static constexpr const char* kDiceNumKey = "jgpDiceNumDidChangeKeyNum";

    // Toasts of the dice count's limits.
    static constexpr const char* kDiceMostMessage = "骰子最多6个";
    static constexpr const char* kDiceLeastMessage = "骰子最少1个";
    static constexpr int64_t kMinDiceCount = AppConfigurationManager::kMinDiceCount;
    static constexpr int64_t kMaxDiceCount = AppConfigurationManager::kMaxDiceCount;

    // Slide-in and slide-out: one animation named "remove", ease-out, 0.3 s.
    static constexpr const char* kAnimationName = "remove";
    static constexpr double kSlideDuration = 0.3;
    static constexpr double kMaskAlpha = 0.7;
    static constexpr double kMainRowHeight = 53;
    static constexpr double kMoreRowHeight = 42;

    static std::shared_ptr<JGPSettingViewController> make();
    explicit JGPSettingViewController(kit::MakeKey key);
    ~JGPSettingViewController() override;

    // How a screen opens the panel, in the one fixed order: `previous` (the panel it opened last,
    // if any) is dismissed without animation; a new panel gets `settingType` before anything
    // touches its view, a snapshot of the whole screen as its background, and is presented from
    // `presenter` without animation, sliding in once presented. The caller keeps the answer (its
    // `settingViewController`) until its next opening.
    static std::shared_ptr<JGPSettingViewController> presentFrom(
        kit::ViewController& presenter,
        const std::shared_ptr<JGPSettingViewController>& previous, int settingType);

    void viewDidLoad() override;

    // ---- Properties ----
    int settingType() const { return settingType_; }
    void setSettingType(int type) { settingType_ = type; }
    // The screen snapshot, kept at the back of the panel's view (loads the view).
    const kit::ViewPtr& bgView() const { return bgView_; }
    void setBgView(const kit::ViewPtr& view);
    // Run once after the panel has been dismissed; set by the selected entry.
    const std::function<void()>& finishAction() const { return finishAction_; }
    void setFinishAction(std::function<void()> action) { finishAction_ = std::move(action); }
    const std::vector<JGPSettingCellInfo>& settingCellInfoList() const {
        return settingCellInfoList_;
    }
    const std::vector<JGPSettingCellInfo>& moreCellInfoList() const { return moreCellInfoList_; }

    // Nib outlets.
    const kit::ViewPtr& cellLine() const { return cellLine_; }
    void setCellLine(kit::ViewPtr view) { cellLine_ = std::move(view); }
    const kit::ViewPtr& bottomCellLine() const { return bottomCellLine_; }
    void setBottomCellLine(kit::ViewPtr view) { bottomCellLine_ = std::move(view); }
    kit::TableViewPtr settingTableView() const { return settingTableView_.lock(); }
    void setSettingTableView(const kit::TableViewPtr& table) { settingTableView_ = table; }
    kit::TableViewPtr moreTableView() const { return moreTableView_.lock(); }
    void setMoreTableView(const kit::TableViewPtr& table) { moreTableView_ = table; }
    // The panel's left edge from the screen's left edge.
    const kit::LayoutConstraintPtr& panelXContraint() const { return panelXContraint_; }
    void setPanelXContraint(kit::LayoutConstraintPtr c) { panelXContraint_ = std::move(c); }
    const kit::ButtonPtr& maskButton() const { return maskButton_; }
    void setMaskButton(kit::ButtonPtr button) { maskButton_ = std::move(button); }
    const kit::ViewPtr& panelView() const { return panelView_; }
    void setPanelView(kit::ViewPtr view) { panelView_ = std::move(view); }
    // The gap above the second list (10 points in the dice-game variant).
    kit::LayoutConstraintPtr constraint() const { return constraint_.lock(); }
    void setConstraint(const kit::LayoutConstraintPtr& c) { constraint_ = c; }

    // ---- Showing and closing ----
    void showMeAnimate();
    void removeMeAnimate();
    // Dismisses the panel without animation, then runs finishAction.
    void removeMe();
    // The mask's action.
    void actionClose(kit::Control* sender);

    // ---- The entries' screens, pushed onto the app's root navigation controller ----
    void shareApp();
    void showHistory();
    void showAboutUs();

    // ---- Tables ----
    long tableViewNumberOfRowsInSection(kit::TableView& table, long section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView& table,
                                                           const kit::IndexPath& path) override;
    kit::TableViewCellPtr tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                         const kit::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView& table,
                                          const kit::IndexPath& path) override;
    kit::TableViewCellPtr settingCellForIndexPath(const kit::IndexPath& path);
    kit::TableViewCellPtr moreCellForIndexPath(const kit::IndexPath& path);

    // ---- Rows ----
    void settingStateDidChange(JGPSettingTableViewCell& cell, bool newState) override;
    void settingDiceNumCell(JGPSettingDictNumTableViewCell& cell, int64_t valueChange) override;

  private:
    void beginSlide(double maskAlpha, double panelX);
    void pushOnRootNavigation(const kit::ViewControllerPtr& controller);

    int settingType_ = JGPSettingTypeChoose;
    kit::ViewPtr bgView_;
    kit::ViewPtr cellLine_;
    kit::ViewPtr bottomCellLine_;
    std::weak_ptr<kit::TableView> settingTableView_;
    std::weak_ptr<kit::TableView> moreTableView_;
    std::vector<JGPSettingCellInfo> settingCellInfoList_;
    std::vector<JGPSettingCellInfo> moreCellInfoList_;
    kit::LayoutConstraintPtr panelXContraint_;
    kit::ButtonPtr maskButton_;
    kit::ViewPtr panelView_;
    std::function<void()> finishAction_;
    std::weak_ptr<kit::LayoutConstraint> constraint_;
};

// Registers the nib "JGPSettingViewController" (once; later calls do nothing).
void registerJGPSettingViewControllerNib();
