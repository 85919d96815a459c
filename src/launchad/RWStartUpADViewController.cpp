#include "launchad/RWStartUpADViewController.h"

#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"
#include "kit/ui/screen.h"

RWStartUpADViewController::RWStartUpADViewController(kit::MakeKey key) : kit::ViewController(key) {}

RWStartUpADViewController::~RWStartUpADViewController() = default;

void RWStartUpADViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    view()->setFrame(kit::Screen::main().bounds());
    view()->setBackgroundColor(kit::Color::red());
    loadLaunchView();

    // No ad to wait for: the answer comes on the next turn of the main queue, as an empty answer
    // of the ad lookup would.
    auto self = sharedAs<RWStartUpADViewController>();
    kit::dispatch::main().async([self] { self->showStarAD(); });
}

void RWStartUpADViewController::loadLaunchView() {
    auto cover = kit::ImageView::make(kit::Image::named("launch_bg"));
    cover->setContentMode(kit::ContentMode::ScaleAspectFill);
    cover->setFrame(kit::Screen::main().bounds());
    cover->setClipsToBounds(true);
    launchScreenView_ = cover;
    view()->addSubview(cover);
}

void RWStartUpADViewController::showStarAD() {
    showHomePage();
}

void RWStartUpADViewController::showHomePage() {
    if (launchScreenView_ && launchScreenView_->superview())
        launchScreenView_->removeFromSuperview();
    removeMe();
}

void RWStartUpADViewController::removeMe() {
    if (handedOver_) return;
    handedOver_ = true;
    // The delegate may release this screen from inside the call.
    auto keepAlive = sharedAs<RWStartUpADViewController>();
    if (launchADCompleteActionX_) launchADCompleteActionX_(shouldDelayShowHomePage_);
}
