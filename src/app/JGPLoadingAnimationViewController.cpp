/*
 * Plays the launch screen's pan. The nib places a picture wider than the screen against the left
 * edge. On every appearance an animation moves the picture's leading constraint until the right
 * edges meet. The completion action then runs once the full pan time has passed. The nib builder
 * fills the picture and constraint outlets that the animation reads.
 */
#include "app/JGPLoadingAnimationViewController.h"

#include "kit/foundation/clock.h"
#include "kit/foundation/runloop.h"
#include "kit/graphics/image.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"
#include "kit/ui/view.h"

JGPLoadingAnimationViewController::JGPLoadingAnimationViewController(kit::MakeKey key)
    : JGPBaseViewController(key, std::string("JGPLoadingAnimationViewController")) {
    registerJGPLoadingAnimationViewControllerNib();
}

JGPLoadingAnimationViewController::~JGPLoadingAnimationViewController() = default;

void JGPLoadingAnimationViewController::viewDidLoad() {
    JGPBaseViewController::viewDidLoad();
}

void JGPLoadingAnimationViewController::viewDidAppear(bool animated) {
    JGPBaseViewController::viewDidAppear(animated);
    animateMove();
}

void JGPLoadingAnimationViewController::didReceiveMemoryWarning() {
    JGPBaseViewController::didReceiveMemoryWarning();
}

void JGPLoadingAnimationViewController::animateMove() {
    kit::ViewPtr root = view();
    // The layout settles first, so the animated layout below moves only the pan and not the views'
    // first placement.
    root->layoutIfNeeded();
    std::weak_ptr<JGPLoadingAnimationViewController> weakSelf =
        sharedAs<JGPLoadingAnimationViewController>();
    // The start time lets the completion stretch a pan that ended early to the full kPanDuration.
    const double start = kit::Clock::current().now();
    kit::View::animate(
        kPanDuration, 0, kit::AnimationOptions::None,
        [weakSelf] {
            auto self = weakSelf.lock();
            if (!self) return;
            kit::ViewPtr v = self->view();
            kit::ImageViewPtr picture = self->bgImageView();
            // The constant becomes the view width minus the picture width: a 375-wide screen and a
            // 1.4 × 375 = 525-wide picture give -150, which lines up the right edges.
            if (kit::LayoutConstraintPtr leading = self->bgImageViewLeading(); leading && picture) {
                leading->setConstant(v->bounds().width() - picture->frame().width());
            }
            v->updateConstraintsIfNeeded();
            v->layoutIfNeeded();
        },
        // The completion holds the screen: its action runs when the pan ends even when the
        // screen has gone away before.
        [self = sharedAs<JGPLoadingAnimationViewController>(), start](bool finished) {
            auto complete = [self] {
                if (self->launchAnimationCompleteAction_) self->launchAnimationCompleteAction_();
            };
            // A picture that has nowhere to move animates nothing; its pan still takes the
            // full time.
            const double left = start + kPanDuration - kit::Clock::current().now();
            // An interrupted animation (finished is false) runs the action at once instead of
            // waiting out the remaining time.
            if (finished && left > 0) {
                kit::dispatch::main().after(left, complete);
            } else {
                complete();
            }
        });
}

// ---- The nib ----

namespace {

constexpr const char* kNibName = "JGPLoadingAnimationViewController";
// The picture is this many times as wide as the screen, so that it has room to pan.
constexpr double kPictureWidthFactor = 1.4;

kit::NibRegistry::Objects buildLoadingScreen(const std::shared_ptr<kit::Responder>& ownerObject) {
    auto owner = std::dynamic_pointer_cast<JGPLoadingAnimationViewController>(ownerObject);
    auto root = kit::View::make(kit::Screen::main().bounds());
    root->setBackgroundColor(kit::Color::black());
    root->setClipsToBounds(true);

    auto picture = kit::ImageView::make(kit::Image::named("launch_bg"));
    picture->setContentMode(kit::ContentMode::ScaleAspectFill);
    picture->setClipsToBounds(true);
    // Turned off so that the four constraints below alone place the picture.
    picture->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(picture);

    using A = kit::LayoutAttribute;
    // Kept as an outlet, since this is the one constraint the pan animates.
    auto leading = kit::LayoutConstraint::make(picture, A::Leading, root, A::Leading);
    root->addConstraints({
        leading,
        kit::LayoutConstraint::make(picture, A::Top, root, A::Top),
        kit::LayoutConstraint::make(picture, A::Bottom, root, A::Bottom),
        kit::LayoutConstraint::make(picture, A::Width, root, A::Width, kPictureWidthFactor),
    });

    // Only a loading-screen owner receives the picture, the constraint and the root view; any
    // other owner gets the tree alone.
    if (owner) {
        owner->setBgImageView(picture);
        owner->setBgImageViewLeading(leading);
        owner->setView(root);
    }
    return {root};
}

}  // namespace

void registerJGPLoadingAnimationViewControllerNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    // Checking first makes every construction after the first keep the existing registration.
    if (!registry.hasNib(kNibName)) registry.registerNib(kNibName, &buildLoadingScreen);
}
