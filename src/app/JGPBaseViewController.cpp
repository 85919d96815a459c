/*
 * Implements the shared screen base. viewDidLoad installs the back button and the title image, and
 * setTitleViewType swaps the image at once. The appear and disappear pair opens and closes a
 * usage-statistics page view, under a name built from the class name and vistraTitle.
 */
#include "app/JGPBaseViewController.h"

#include <memory>

#include "kit/graphics/image.h"
#include "kit/services/usage_stats.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/button.h"
#include "kit/ui/image_view.h"
#include "kit/ui/navigation_bar.h"
#include "kit/ui/navigation_controller.h"
#include "ui/AdditionClassName.h"
#include "ui/FrameExtension.h"

JGPBaseViewController::JGPBaseViewController(kit::MakeKey key, std::optional<std::string> nibName)
    : kit::ViewController(key, std::move(nibName)) {}

JGPBaseViewController::~JGPBaseViewController() = default;

// Any unknown type, including the default 0, falls back to the app logo.
std::string JGPBaseViewController::titleImageNameForType(int titleViewType) {
    switch (titleViewType) {
        case kTitleViewTypeDinnerParty:
            return "qmvd";
        case kTitleViewTypeDice:
            return "touzi_logo_string";
        default:
            return "logo";
    }
}

void JGPBaseViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    fetchBackNavigationItem();
    showTitleImage();
}

void JGPBaseViewController::setTitleViewType(int titleViewType) {
    titleViewType_ = titleViewType;
    showTitleImage();
}

void JGPBaseViewController::showTitleImage() {
    // Each call replaces the title view with a fresh image view; it runs from viewDidLoad and from
    // every setTitleViewType.
    navigationItem()->setTitleView(
        kit::ImageView::make(kit::Image::named(titleImageNameForType(titleViewType()))));
}

void JGPBaseViewController::didReceiveMemoryWarning() {
    kit::ViewController::didReceiveMemoryWarning();
}

std::string JGPBaseViewController::vistraTitle() const {
    return "";
}

std::string JGPBaseViewController::pageViewName() const {
    // beginLogPageView and endLogPageView pair up by this text, so a subclass's vistraTitle should
    // stay the same between appearing and disappearing.
    return "[" + classNameOfObject(*this) + "][" + vistraTitle() + "]";
}

void JGPBaseViewController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    kit::UsageStats::shared().beginLogPageView(pageViewName());
}

void JGPBaseViewController::viewDidDisappear(bool animated) {
    kit::ViewController::viewDidDisappear(animated);
    kit::UsageStats::shared().endLogPageView(pageViewName());
}

void JGPBaseViewController::fetchBackNavigationItem() {
    kit::NavigationControllerPtr nav = navigationController();
    // Without a navigation controller, or as the first of the stack, the screen gets no back
    // button and keeps whatever left item it has.
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    if (!stack.empty() && stack.front().get() == this) return;

    auto button = kit::Button::make(kit::ButtonType::Custom);
    button->setImage(kit::Image::named("red_bag_back"), kit::ControlState::Normal);
    button->setImage(kit::Image::named("red_bag_back_press"), kit::ControlState::Highlighted);
    // The button takes the size of its normal image; when no image is found it keeps its default
    // frame.
    if (kit::ImagePtr shown = button->currentImage()) {
        FrameExtension::setWidth(*button, shown->size().width);
        FrameExtension::setHeight(*button, shown->size().height);
    }
    // The closure holds the controller weakly because the button sits inside the stack's own
    // navigation item, and a strong capture would form a cycle through it.
    std::weak_ptr<kit::NavigationController> weakNav = nav;
    button->addTarget(kit::ControlEvent::TouchUpInside,
                      [weakNav](kit::Control&, kit::ControlEvent) {
                          if (auto target = weakNav.lock()) target->popViewController(true);
                      });
    navigationItem()->setLeftBarButtonItem(kit::BarButtonItem::withCustomView(button));
}
