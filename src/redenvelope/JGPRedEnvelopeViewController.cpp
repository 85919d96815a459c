/*
 * Sets up the red-envelope menu. The constructor registers its nib, and viewDidLoad fills the
 * navigation bar with a title image and two fixed-size buttons whose taps call back a member
 * through a weak pointer. The nib's game buttons call singleGame or doubleGame, which both go
 * through pushGame to put a fresh game screen on the navigation stack.
 */
#include "redenvelope/JGPRedEnvelopeViewController.h"

#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/image_view.h"
#include "kit/ui/navigation_bar.h"
#include "kit/ui/navigation_controller.h"
#include "redenvelope/JGPPlayGameViewController.h"
#include "ui/FrameExtension.h"

std::shared_ptr<JGPRedEnvelopeViewController> JGPRedEnvelopeViewController::make() {
    return kit::make<JGPRedEnvelopeViewController>();
}

JGPRedEnvelopeViewController::JGPRedEnvelopeViewController(kit::MakeKey key)
    : JGPBaseViewController(key, std::string(kNibName)) {
    // This runs for every new menu; the registration function skips a nib that is already
    // registered, so repeat calls do nothing.
    registerJGPRedEnvelopeViewControllerNib();
}

JGPRedEnvelopeViewController::~JGPRedEnvelopeViewController() = default;

kit::ButtonPtr JGPRedEnvelopeViewController::makeBarButton(
    const char* image, void (JGPRedEnvelopeViewController::*action)(kit::Control*)) {
    auto button = kit::Button::make(kit::ButtonType::Custom);
    FrameExtension::setWidth(*button, kBarButtonSize);
    FrameExtension::setHeight(*button, kBarButtonSize);
    button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    // Weak because the controller keeps the button and the button keeps this closure; a tap after
    // the controller is gone does nothing.
    std::weak_ptr<JGPRedEnvelopeViewController> weakSelf =
        sharedAs<JGPRedEnvelopeViewController>();
    button->addTarget(kit::ControlEvent::TouchUpInside,
                      [weakSelf, action](kit::Control& sender, kit::ControlEvent) {
                          if (auto self = weakSelf.lock()) ((*self).*action)(&sender);
                      });
    return button;
}

void JGPRedEnvelopeViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();
    auto item = navigationItem();
    item->setHidesBackButton(false);
    item->setTitleView(kit::ImageView::make(kit::Image::named("wplrk_logo")));

    backButton_ = makeBarButton("red_bag_back", &JGPRedEnvelopeViewController::actionBack);
    // Shown while pressed, as the other screens' back buttons do.
    backButton_->setImage(kit::Image::named("red_bag_back_press"),
                          kit::ControlState::Highlighted);
    item->setLeftBarButtonItem(kit::BarButtonItem::withCustomView(backButton_));

    settingButton_ =
        makeBarButton("wplrk_setting", &JGPRedEnvelopeViewController::redEnvelopeSetting);
    item->setRightBarButtonItem(kit::BarButtonItem::withCustomView(settingButton_));
}

void JGPRedEnvelopeViewController::actionBack(kit::Control*) {
    if (auto nav = navigationController()) nav->popViewController(false);
}

void JGPRedEnvelopeViewController::redEnvelopeSetting(kit::Control*) {
    // The panel kept from before is passed in, and whatever presentFrom returns replaces it.
    settingViewController_ = JGPSettingViewController::presentFrom(*this, settingViewController_,
                                                                   JGPSettingTypeRedEnvelope);
}

void JGPRedEnvelopeViewController::singleGame(kit::Control*) {
    pushGame(true);
}

void JGPRedEnvelopeViewController::doubleGame(kit::Control*) {
    pushGame(false);
}

void JGPRedEnvelopeViewController::pushGame(bool singlePlay) {
    // A new game screen for each tap, so nothing carries over from an earlier game; without a
    // navigation controller nothing is pushed.
    auto game = JGPPlayGameViewController::make();
    game->setSinglePlay(singlePlay);
    if (auto nav = navigationController()) nav->pushViewController(game, false);
}
