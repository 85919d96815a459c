/*
 * Shows a screenshot on a share card over a container and opens the share panel for it. When the
 * view loads, the screenshot is drawn onto the card with NPLQRInfo, and the result is shown in the
 * image view. showInView pins the screen over its container and pops the image in. actionShare
 * opens one share panel at a time, as a child, carrying the card as a picture share. actionClose
 * undoes showInView.
 */
#include "share/NPLShareScreenshotViewController.h"

#include "kit/foundation/bundle.h"
#include "kit/ui/animation.h"
#include "share/NPLQRInfo.h"
#include "share/NPLShareInfo.h"

std::shared_ptr<NPLShareScreenshotViewController> NPLShareScreenshotViewController::make() {
    return kit::make<NPLShareScreenshotViewController>();
}

NPLShareScreenshotViewController::NPLShareScreenshotViewController(kit::MakeKey key)
    : kit::ViewController(key, std::string("NPLShareScreenshotViewController")) {
    registerNPLShareScreenshotViewControllerNib();
}

NPLShareScreenshotViewController::~NPLShareScreenshotViewController() = default;

void NPLShareScreenshotViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    // Runs after the outlets exist, so the screenshot must be set before the view loads.
    prepareScreenshotAndQRInfo();
}

void NPLShareScreenshotViewController::prepareScreenshotAndQRInfo() {
    // Without a screenshot the card is null; the address read here does not change the drawing.
    screenshotWithQRInfoImage_ =
        screenshot_
            ? NPLQRInfo::imageWithQRUrl(*screenshot_, kit::BuildSettings::value("kShareCardUrl"))
            : nullptr;
    if (auto imageView = screenshotImageView()) imageView->setImage(screenshotWithQRInfoImage_);
}

void NPLShareScreenshotViewController::showInView(const kit::ViewPtr& container) {
    if (!container) return;
    kit::ViewPtr screen = view();
    container->addSubview(screen);
    pins_ = pinViewToContainer(screen, container);
    container_ = container;
    container->layoutIfNeeded();
    screen->updateConstraintsIfNeeded();
    screen->layoutIfNeeded();

    if (auto imageView = screenshotImageView()) {
        kit::KeyframeAnimation pop("transform.scale");
        // The scale overshoots to 1.1 and then settles at 1.0.
        pop.setValues({0.1, 0.3, 0.65, 1.1, 1.0});
        pop.setDuration(kPopDuration);
        imageView->layer()->addAnimation(pop, kPopAnimationKey);
    }
}

bool NPLShareScreenshotViewController::isShown() const {
    kit::ViewPtr screen = viewIfLoaded();
    return screen && screen->superview();
}

void NPLShareScreenshotViewController::actionShare(kit::Control*) {
    // A panel that is still shown blocks a second one.
    if (auto open = sharePanel(); open && open->isShown()) return;
    auto panel = NPLShareListViewController::make();
    panel->setShareInfo(NPLShareInfo::shareImageInfoWithTitle("", screenshotWithQRInfoImage_));
    // As a child, the panel is kept by this controller while it shows.
    addChildViewController(panel);
    sharePanel_ = panel;
    panel->showInView(view());
}

void NPLShareScreenshotViewController::actionClose(kit::Control*) {
    // Keeps this object alive through removeFromParentViewController, which may drop the last
    // reference.
    auto keepAlive = shared_from_this();
    if (auto container = container_.lock()) {
        for (const auto& pin : pins_) container->removeConstraint(pin);
    }
    pins_.clear();
    container_.reset();
    if (kit::ViewPtr screen = viewIfLoaded()) screen->removeFromSuperview();
    if (parentViewController()) removeFromParentViewController();
}
