#include "app/JGPChooseViewController.h"

#include "content/JGPDinnerPartyViewController.h"
#include "dice/JGPMainPageViewController.h"
#include "dice/JGPSettingViewController.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/navigation_bar.h"
#include "kit/ui/navigation_controller.h"
#include "redenvelope/JGPRedEnvelopeViewController.h"
#include "ui/FrameExtension.h"

JGPChooseViewController::JGPChooseViewController(kit::MakeKey key)
    : JGPBaseViewController(key, std::string("JGPChooseViewController")) {
    registerJGPChooseViewControllerNib();
}

JGPChooseViewController::~JGPChooseViewController() = default;

void JGPChooseViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();

    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);

    settingButton_ = kit::Button::make(kit::ButtonType::Custom);
    FrameExtension::setWidth(*settingButton_, kSettingButtonSize);
    FrameExtension::setHeight(*settingButton_, kSettingButtonSize);
    settingButton_->setImage(kit::Image::named("index_setting"), kit::ControlState::Normal);
    settingButton_->setImage(kit::Image::named("index_setting_press"), kit::ControlState::Selected);
    std::weak_ptr<JGPChooseViewController> weakSelf = sharedAs<JGPChooseViewController>();
    settingButton_->addTarget(kit::ControlEvent::TouchUpInside,
                              [weakSelf](kit::Control& sender, kit::ControlEvent) {
                                  if (auto menu = weakSelf.lock()) menu->showSetting(&sender);
                              });
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(settingButton_));

    if (diceButton_) {
        diceButton_->setImage(kit::Image::named("touzi_icon_press"),
                              kit::ControlState::Highlighted);
    }
}

void JGPChooseViewController::didReceiveMemoryWarning() {
    JGPBaseViewController::didReceiveMemoryWarning();
}

void JGPChooseViewController::showSetting(kit::Control*) {
    settingViewController_ =
        JGPSettingViewController::presentFrom(*this, settingViewController_, JGPSettingTypeChoose);
}

void JGPChooseViewController::enterDiceView(kit::Control*) {
    if (auto nav = navigationController()) {
        nav->pushViewController(JGPMainPageViewController::make(), false);
    }
}

void JGPChooseViewController::redEnvelope(kit::Control*) {
    if (auto nav = navigationController()) {
        nav->pushViewController(JGPRedEnvelopeViewController::make(), false);
    }
}

void JGPChooseViewController::dinnerParty(kit::Control*) {
    if (auto nav = navigationController()) {
        nav->pushViewController(JGPDinnerPartyViewController::make(), true);
    }
}
