/*
 * Builds the home menu around its nib. The constructor registers the nib before anything can load
 * it. viewDidLoad adds the settings button and the dice button's pressed image. Each entry action
 * asks the shared entry table for a screen and pushes it. When the entry or the navigation
 * controller is missing, the action does nothing.
 */
#include "app/JGPChooseViewController.h"

#include "app/AppEntries.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/navigation_bar.h"
#include "kit/ui/navigation_controller.h"
#include "ui/FrameExtension.h"

JGPChooseViewController::JGPChooseViewController(kit::MakeKey key)
    : JGPBaseViewController(key, std::string("JGPChooseViewController")) {
    // Registering here ensures the nib named in the base constructor exists before the view is
    // loaded.
    registerJGPChooseViewControllerNib();
}

JGPChooseViewController::~JGPChooseViewController() = default;

void JGPChooseViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();

    // The menu shows the navigation bar without animation, since the bar carries the title image
    // and the settings button.
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);

    settingButton_ = kit::Button::make(kit::ButtonType::Custom);
    FrameExtension::setWidth(*settingButton_, kSettingButtonSize);
    FrameExtension::setHeight(*settingButton_, kSettingButtonSize);
    settingButton_->setImage(kit::Image::named("index_setting"), kit::ControlState::Normal);
    settingButton_->setImage(kit::Image::named("index_setting_press"), kit::ControlState::Selected);
    // The target holds the menu weakly, because the menu owns the button through its navigation
    // item.
    std::weak_ptr<JGPChooseViewController> weakSelf = sharedAs<JGPChooseViewController>();
    settingButton_->addTarget(kit::ControlEvent::TouchUpInside,
                              [weakSelf](kit::Control& sender, kit::ControlEvent) {
                                  if (auto menu = weakSelf.lock()) menu->showSetting(&sender);
                              });
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(settingButton_));

    // The outlet is filled by the nib builder; a menu built without its nib has no dice button to
    // decorate.
    if (diceButton_) {
        diceButton_->setImage(kit::Image::named("touzi_icon_press"),
                              kit::ControlState::Highlighted);
    }
}

void JGPChooseViewController::didReceiveMemoryWarning() {
    JGPBaseViewController::didReceiveMemoryWarning();
}

void JGPChooseViewController::showSetting(kit::Control*) {
    if (const auto& open = AppEntries::shared().homeMenuSettingPanel) {
        // The last panel is handed over for dismissal and the new one replaces it, so the menu
        // keeps at most one panel.
        settingViewController_ = open(*this, settingViewController_);
    } else {
        AppEntries::reportMissing("settings panel");
    }
}

void JGPChooseViewController::enterDiceView(kit::Control*) {
    // A missing screen reaches push as null and nothing moves; only the dinner-party list is
    // pushed with animation.
    push(AppEntries::make(AppEntries::shared().diceGame, "dice game"), false);
}

void JGPChooseViewController::redEnvelope(kit::Control*) {
    push(AppEntries::make(AppEntries::shared().redEnvelopeMenu, "red-envelope menu"), false);
}

void JGPChooseViewController::dinnerParty(kit::Control*) {
    push(AppEntries::make(AppEntries::shared().dinnerPartyList, "dinner-party list"), true);
}

void JGPChooseViewController::push(const std::shared_ptr<kit::ViewController>& screen,
                                   bool animated) {
    auto nav = navigationController();
    if (screen && nav) nav->pushViewController(screen, animated);
}
