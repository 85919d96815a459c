// The settings panel's nib: the dimming mask over the whole screen, and the panel at the right
// with the main list, a separator line, the second list and a second line. The panel's left edge
// follows panelXContraint; `constraint` is the gap between the main list and the first line.
#include <algorithm>
#include <memory>

#include "dice/JGPSettingViewController.h"
#include "kit/ui/button.h"
#include "kit/ui/constraint.h"
#include "dice/JGPDiceNibParts.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"
#include "kit/ui/table_view.h"
#include "kit/ui/view.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutConstraint;

// buildSettingPanel is registered under this name, the same name the panel's constructor passes to
// its base class.
constexpr const char* kNibName = "JGPSettingViewController";
// The panel width is the smaller of this cap and the screen width times kPanelWidthShare, rounded.
// For example, 375 points gives 240, 414 gives 265, and 500 gives 320, which is capped to 280.
constexpr double kMaxPanelWidth = 280;
constexpr double kPanelWidthShare = 0.64;
// Height of the top bar of the panel; the main list starts directly below it.
constexpr double kHeaderHeight = 64;
// Both separator lines stop this far from each side of the panel.
constexpr double kLineInset = 15;
constexpr const char* kPanelColor = "#fffaf0";
constexpr const char* kHeaderColor = "#1a1a1a";
constexpr const char* kLineColor = "#e4d6b8";

// `view`.attribute = `other`.attribute2 + constant, added to `owner`.
kit::LayoutConstraintPtr pin(const kit::ViewPtr& owner, const kit::ViewPtr& view,
                             LayoutAttribute attribute, const kit::ViewPtr& other,
                             LayoutAttribute attribute2, double constant = 0) {
    // Multiplier 1, so only the constant offsets the two attributes.
    auto c = LayoutConstraint::make(view, attribute, other, attribute2, 1, constant);
    owner->addConstraint(c);
    return c;
}

// A view in the panel below `above`, as wide as the panel less `inset` on each side.
void stack(const kit::ViewPtr& panel, const kit::ViewPtr& view, const kit::ViewPtr& above,
           double height, double inset = 0) {
    // Turned off so that only the constraints added here place the view.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    panel->addSubview(view);
    pin(panel, view, LayoutAttribute::Left, panel, LayoutAttribute::Left, inset);
    pin(panel, view, LayoutAttribute::Right, panel, LayoutAttribute::Right, -inset);
    panel->addConstraint(LayoutConstraint::make(view, LayoutAttribute::Height, height));
    // With no view above, no top constraint is made, and the caller must pin the top itself, as it
    // does for the header and the first line.
    if (above) pin(panel, view, LayoutAttribute::Top, above, LayoutAttribute::Bottom);
}

kit::TableViewPtr makeList() {
    auto table = kit::TableView::make();
    table->setBackgroundColor(kit::Color::clear());
    // No separators and no scrolling, since each list's height is fixed to fit its rows.
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    table->setScrollEnabled(false);
    return table;
}

kit::ViewPtr makeLine() {
    auto line = kit::View::make();
    line->setBackgroundColor(kit::colorWithHexString(kLineColor));
    return line;
}

kit::NibRegistry::Objects buildSettingPanel(const std::shared_ptr<kit::Responder>& ownerObject) {
    // Empty when the owner is not a settings panel. The views are still built and returned, but no
    // outlet or action is wired.
    auto owner = std::dynamic_pointer_cast<JGPSettingViewController>(ownerObject);
    const kit::Rect screen = kit::Screen::main().bounds();

    auto root = kit::View::make(screen);
    root->setBackgroundColor(kit::Color::clear());
    // Clipping keeps the parked panel, which starts a full screen width to the right, from drawing
    // outside the root.
    root->setClipsToBounds(true);

    auto mask = kit::Button::make(kit::ButtonType::Custom, screen);
    mask->setBackgroundColor(kit::Color::black());
    // Transparent at first; the slide-in fades it to kMaskAlpha.
    mask->setAlpha(0);
    mask->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    root->addSubview(mask);

    auto panel = kit::View::make();
    panel->setBackgroundColor(kit::colorWithHexString(kPanelColor));
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(panel);
    // Becomes panelXContraint: its constant is the panel's left edge, equal to the screen width
    // while the panel is parked.
    auto panelX = pin(root, panel, LayoutAttribute::Left, root, LayoutAttribute::Left,
                      screen.width());
    pin(root, panel, LayoutAttribute::Top, root, LayoutAttribute::Top);
    pin(root, panel, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom);
    root->addConstraint(LayoutConstraint::make(
        panel, LayoutAttribute::Width,
        std::min(kMaxPanelWidth, std::round(screen.width() * kPanelWidthShare))));

    auto header = kit::View::make();
    header->setBackgroundColor(kit::colorWithHexString(kHeaderColor));
    stack(panel, header, nullptr, kHeaderHeight);
    pin(panel, header, LayoutAttribute::Top, panel, LayoutAttribute::Top);

    auto mainList = makeList();
    // Selection stays off here; only the entry variant turns it on.
    mainList->setAllowsSelection(false);
    // Room for four main rows, the dice variant's count. Variants with fewer rows leave the rest
    // blank.
    stack(panel, mainList, header,
          JGPSettingViewController::kMainRowHeight * 4);

    auto cellLine = makeLine();
    stack(panel, cellLine, nullptr, 1, kLineInset);
    // This top constraint becomes the `constraint` outlet that the dice variant sets to 10.
    auto gap = pin(panel, cellLine, LayoutAttribute::Top, mainList, LayoutAttribute::Bottom);

    auto moreList = makeList();
    // Touches stay off until the dice variant enables them.
    moreList->setUserInteractionEnabled(false);
    // Sized to one row, which is the records entry.
    stack(panel, moreList, cellLine, JGPSettingViewController::kMoreRowHeight);

    auto bottomCellLine = makeLine();
    stack(panel, bottomCellLine, moreList, 1, kLineInset);

    if (owner) {
        std::weak_ptr<JGPSettingViewController> weakOwner = owner;
        // The mask's touch-up-inside calls actionClose. The weak capture avoids a cycle, since the
        // panel holds the mask strongly.
        mask->addTarget(kit::ControlEvent::TouchUpInside,
                        [weakOwner](kit::Control& sender, kit::ControlEvent) {
                            if (auto target = weakOwner.lock()) target->actionClose(&sender);
                        });
        owner->setMaskButton(mask);
        owner->setPanelView(panel);
        owner->setPanelXContraint(panelX);
        owner->setConstraint(gap);
        owner->setSettingTableView(mainList);
        owner->setMoreTableView(moreList);
        owner->setCellLine(cellLine);
        owner->setBottomCellLine(bottomCellLine);
        // Both lists report to the panel, which tells them apart by identity.
        mainList->setDataSource(owner);
        mainList->setDelegate(owner);
        moreList->setDataSource(owner);
        moreList->setDelegate(owner);
        owner->setView(root);
    }
    // The root is returned whether or not an owner was found.
    return {root};
}

}  // namespace

void registerJGPSettingViewControllerNib() {
    // Called from every panel construction, so registration repeats, but only the first call
    // registers.
    registerNibOnce(kNibName, &buildSettingPanel);
}
