/*
 * Builds the history screen on top of a view loaded from its own nib. The constructor registers
 * that nib. viewDidLoad styles the title, then creates a record strip child controller: trash is
 * allowed, the screen is its delegate, and it gets the record manager's list. The strip is pinned
 * under the nib's header label, at 80% of the root's width, down to the bottom edge. The strip's
 * clear-mode reports show or hide the navigation-bar cancel button, and a tap on that button asks
 * the strip to cancel clearing.
 */
#include "dice/JGPHistoryViewController.h"

#include "dice/JGPDiceRecordManager.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/constraint.h"
#include "kit/ui/navigation_bar.h"
#include "kit/ui/navigation_controller.h"

std::shared_ptr<JGPHistoryViewController> JGPHistoryViewController::make() {
    return kit::make<JGPHistoryViewController>();
}

JGPHistoryViewController::JGPHistoryViewController(kit::MakeKey key)
    : JGPBaseViewController(key, std::string("JGPHistoryViewController")) {
    // Registered in the constructor, before the view is first asked for, so the nib named to the
    // base class is in place when the view loads.
    registerJGPHistoryViewControllerNib();
}

JGPHistoryViewController::~JGPHistoryViewController() = default;

void JGPHistoryViewController::viewDidLoad() {
    using kit::LayoutAttribute;
    using kit::LayoutConstraint;
    JGPBaseViewController::viewDidLoad();

    // With the title view cleared, the plain title set next is what the bar shows.
    navigationItem()->setTitleView(nullptr);
    setTitle(kTitle);
    // Without a navigation controller the title keeps the bar's default text attributes.
    if (auto nav = navigationController()) {
        kit::TitleTextAttributes attributes;
        attributes.foregroundColor = kit::Color::white();
        attributes.font = kit::Font::systemFont(kTitleFontSize);
        nav->navigationBar()->setTitleTextAttributes(attributes);
    }

    diceRecordViewController_ = JGPDiceRecordViewController::make();
    diceRecordViewController_->setAllowTrash(true);
    // sharedAs needs the screen to be owned by a shared_ptr, which make() provides.
    diceRecordViewController_->setDelegate(sharedAs<JGPHistoryViewController>());
    diceRecordViewController_->displayRecordList(
        JGPDiceRecordManager::sharedInstance()->recordInfoList());

    addChildViewController(diceRecordViewController_);
    kit::ViewPtr root = view();
    kit::ViewPtr strip = diceRecordViewController_->view();
    strip->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(strip);
    // The header is a weak outlet filled by the nib. If it is gone, the strip gets only the bottom
    // and width constraints below, not its top and horizontal centre.
    if (kit::LabelPtr header = headerLabel()) {
        root->addConstraints({
            LayoutConstraint::make(strip, LayoutAttribute::Top, header, LayoutAttribute::Bottom),
            LayoutConstraint::make(strip, LayoutAttribute::CenterX, header,
                                   LayoutAttribute::CenterX),
        });
    }
    // Width is 0.8 of the root's width: a 375-point root gives a 300-point strip.
    root->addConstraints({
        LayoutConstraint::make(strip, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom),
        LayoutConstraint::make(strip, LayoutAttribute::Width, root, LayoutAttribute::Width, 0.8),
    });
    // Completes the child containment begun by addChildViewController, once the strip's view is in
    // place and constrained.
    diceRecordViewController_->didMoveToParentViewController(sharedAs<JGPHistoryViewController>());
    root->updateConstraintsIfNeeded();
    // Layout is forced now so the strip has its frame before the screen first appears.
    root->layoutIfNeeded();

    addCancelButton();
}

void JGPHistoryViewController::addCancelButton() {
    cancelClearButton_ = kit::Button::make(kit::ButtonType::Custom, {0, 0, 60, 40});
    cancelClearButton_->setImage(kit::Image::named("cancel"), kit::ControlState::Normal);
    cancelClearButton_->setImage(kit::Image::named("cancel_2"), kit::ControlState::Highlighted);
    // The button's closure holds the screen weakly; the screen owns the button, so a strong
    // capture would keep both alive.
    std::weak_ptr<JGPHistoryViewController> weakSelf = sharedAs<JGPHistoryViewController>();
    cancelClearButton_->addTarget(kit::ControlEvent::TouchUpInside,
                                  [weakSelf](kit::Control& sender, kit::ControlEvent) {
                                      if (auto screen = weakSelf.lock()) {
                                          screen->actionCancelClear(&sender);
                                      }
                                  });
    // Hidden from the start; only the strip's clear-mode report below shows it.
    cancelClearButton_->setHidden(true);
    navigationItem()->setRightBarButtonItem(
        kit::BarButtonItem::withCustomView(cancelClearButton_));
}

void JGPHistoryViewController::diceRecordViewController(JGPDiceRecordViewController&,
                                                        bool clearMode) {
    // clearMode true shows the button and false hides it. The check covers reports that arrive
    // before addCancelButton has run.
    if (cancelClearButton_) cancelClearButton_->setHidden(!clearMode);
}

void JGPHistoryViewController::actionCancelClear(kit::Control*) {
    if (diceRecordViewController_) diceRecordViewController_->cancelClear();
}
