/*
 * Keeps a stack of child view controllers whose top one's view fills the content area, under a
 * shared navigation bar and above a toolbar, and slides between tops. Every stack change first
 * finishes any pending transition, then edits stack_ and the child links, then calls transition().
 * transition() updates the bars, places the incoming view, begins the appearance calls and stores
 * the finishing work in pendingFinish_. completeTransition() runs that work at once, or when the
 * animation ends if transitionId_ still matches. adopt() must run before the stack is used, so the
 * first controllers become children and the bar's back button can pop.
 */
#include "kit/ui/navigation_controller.h"

#include <algorithm>

#include "kit/foundation/log.h"
#include "kit/foundation/main_thread.h"
#include "kit/ui/screen.h"

namespace kit {

// adopt() needs self(), which a constructor cannot use, so the factory adopts right after making.
// The stack methods and loadView also call adopt() for controllers made directly.
NavigationControllerPtr NavigationController::make(ViewControllerPtr root) {
    auto nav = kit::make<NavigationController>(std::move(root));
    nav->adopt();
    return nav;
}

// The bar sits under the status bar at full screen width. The toolbar's frame here is provisional:
// layoutContent moves it to the bottom edge once the view exists.
NavigationController::NavigationController(MakeKey key, ViewControllerPtr root)
    : ViewController(key),
      bar_(kit::make<NavigationBar>(
          Rect(0, kStatusBarHeight, Screen::main().bounds().width(), NavigationBar::kHeight))),
      toolbar_(kit::make<Toolbar>(Rect(0, 0, Screen::main().bounds().width(), Toolbar::kHeight))) {
    // A null root leaves the stack empty, so topViewController returns null until something is
    // pushed or set.
    if (root) stack_.push_back(std::move(root));
    // Starts hidden to match toolbarHidden_, which defaults to true.
    toolbar_->setHidden(true);
}

NavigationController::~NavigationController() = default;

// Runs once per controller because of adopted_. Each initial controller becomes a child unless it
// already is one, then hears that it moved here. The back action holds only a weak pointer, so the
// bar, which this controller owns, cannot keep the controller alive.
void NavigationController::adopt() {
    if (adopted_) return;
    adopted_ = true;
    auto me = self();
    for (const auto& vc : stack_) {
        if (vc->parentViewController() != me) addChildViewController(vc);
        vc->didMoveToParentViewController(me);
    }
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(me);
    bar_->setBackAction([weak] {
        if (auto nav = weak.lock()) nav->popViewController(true);
    });
    updateBars();
}

ViewControllerPtr NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

ViewControllerPtr NavigationController::visibleViewController() const {
    if (auto presented = presentedViewController()) return presented;
    return topViewController();
}

// Appearance calls go to the top controller only while its view is really inside this controller's
// view. Before loadView inserts it, or after it was taken away, nothing is forwarded.
std::vector<ViewControllerPtr> NavigationController::childViewControllersForAppearance() const {
    auto top = topViewController();
    if (top && top->viewIfLoaded() && viewIfLoaded() &&
        top->viewIfLoaded()->isDescendantOfView(viewIfLoaded())) {
        return {top};
    }
    return {};
}

// Walks childViewControllerForStatusBarHidden from the top controller down to the deepest one,
// capped at 64 steps so a cyclic chain cannot loop forever. That last controller's
// prefersStatusBarHidden picks 0 or kStatusBarHeight.
double NavigationController::statusBarHeight() const {
    ViewControllerPtr vc = topViewController();
    for (int guard = 0; vc && guard < 64; ++guard) {
        auto child = vc->childViewControllerForStatusBarHidden();
        if (!child) break;
        vc = child;
    }
    return vc && vc->prefersStatusBarHidden() ? 0 : kStatusBarHeight;
}

// Only a shown, opaque bar pushes the content down, and only a shown, opaque toolbar shortens it.
// Example: height 480, status 20, opaque bar of height H, toolbar hidden gives top 20 + H and
// height 460 - H. The height is clamped at 0.
Rect NavigationController::contentFrame() {
    Rect b = view()->bounds();
    double top = 0, bottom = b.height();
    if (!barHidden_ && !bar_->isTranslucent()) top = statusBarHeight() + NavigationBar::kHeight;
    if (!toolbarHidden_ && !toolbar_->isTranslucent()) bottom -= Toolbar::kHeight;
    return Rect(0, top, b.width(), std::max(0.0, bottom - top));
}

void NavigationController::loadView() {
    requireMainThread();
    auto root = View::make(Screen::main().bounds());
    root->setBackgroundColor(Color::white());
    setView(root);
    // Adopting before the subviews go in makes the top controller a child before its view is
    // inserted.
    adopt();
    root->addSubview(bar_);
    root->addSubview(toolbar_);
    if (auto top = topViewController()) {
        ViewPtr v = top->view();
        // Below the bar, so a view that runs under a translucent bar is drawn beneath it.
        root->insertSubviewBelow(v, bar_);
    }
    layoutContent();
}

void NavigationController::viewDidLayoutSubviews() {
    layoutContent();
}

// A bar is moved only while shown; a hidden one keeps the parked frame that the setters gave it.
// The status height is passed to the bar as its background extension on every pass.
void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    Rect b = viewIfLoaded()->bounds();
    double status = statusBarHeight();
    bar_->setBackgroundExtension(status);
    if (!barHidden_) {
        bar_->setFrame(Rect(0, status, b.width(), NavigationBar::kHeight));
        bar_->setHidden(false);
    }
    if (!toolbarHidden_) {
        toolbar_->setFrame(Rect(0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight));
        toolbar_->setHidden(false);
    }
    if (pendingFinish_) return;  // a transition places the views itself
    // The top view is framed only if it is a direct subview of this view.
    if (auto top = topViewController(); top && top->isViewLoaded()) {
        ViewPtr v = top->viewIfLoaded();
        if (v->superview() == viewIfLoaded()) v->setFrame(contentFrame());
    }
}

// With two or more controllers, the one below the top supplies the back item; otherwise the back
// item is null. On an empty stack the toolbar gets no items.
void NavigationController::updateBars() {
    auto top = topViewController();
    NavigationItemPtr back =
        stack_.size() >= 2 ? stack_[stack_.size() - 2]->navigationItem() : nullptr;
    bar_->setItems(top ? top->navigationItem() : nullptr, back);
    toolbar_->setItems(top ? top->toolbarItems() : std::vector<BarButtonItemPtr>{});
}

// The closure is moved out and the member cleared before it runs. A stack change started from
// inside it therefore finds nothing pending and cannot run it twice.
void NavigationController::completeTransition() {
    if (!pendingFinish_) return;
    auto finish = std::move(pendingFinish_);
    pendingFinish_ = nullptr;
    finish();
}

void NavigationController::transition(const ViewControllerPtr& from, const ViewControllerPtr& to,
                                      bool animated, bool forward, std::function<void()> after) {
    // Holds this controller alive until the stored closure has run.
    auto keepAlive = self();
    updateBars();
    // Without a loaded view, only the bars and the after work happen; no appearance calls are
    // made.
    if (!isViewLoaded()) {
        if (after) after();
        return;
    }
    ViewPtr root = viewIfLoaded();
    ViewPtr toView = to ? to->view() : nullptr;
    ViewPtr fromView = from && from != to ? from->viewIfLoaded() : nullptr;
    // An outgoing view that is not a direct subview of this view is neither animated nor removed.
    if (fromView && fromView->superview() != root) fromView = nullptr;
    const Rect content = contentFrame();
    const bool onScreen = isVisible();
    View::performWithoutAnimation([&] {
        if (toView) {
            toView->setFrame(content);
            // Going forward, the incoming view sits just under the bar, above the old one. Going
            // back, it sits just below the outgoing view, so the outgoing view slides off over it.
            if (forward || !fromView) {
                root->insertSubviewBelow(toView, bar_);
            } else {
                root->insertSubviewBelow(toView, fromView);
            }
        }
    });
    // Appearance calls are made only while this controller is on screen, and the end calls repeat
    // the same check.
    if (onScreen) {
        if (from && from != to) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    // Each transition gets a new id. A stale animation completion finishes nothing, because a
    // later stack change has already run the older closure through completeTransition.
    const uint64_t id = ++transitionId_;
    pendingFinish_ = [this, keepAlive, from, to, fromView, toView, onScreen, after] {
        // The outgoing view is kept if its controller is the top again, as after
        // setViewControllers returns to it. A removed view is reset to the content frame so it is
        // ready to be shown again.
        if (fromView && fromView != toView && (!from || from != topViewController())) {
            fromView->removeFromSuperview();
            View::performWithoutAnimation([&] { fromView->setFrame(contentFrame()); });
        }
        if (onScreen) {
            if (from && from != to) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        if (after) after();
    };
    // Slides only when animated and on screen with both views present; otherwise everything
    // finishes at once. Example, width 320: a push starts the incoming view at x=320 and ends the
    // old one at x=-96; a pop starts the incoming view at x=-96 and sends the old one to x=320.
    if (animated && onScreen && toView && fromView) {
        const double w = content.width();
        View::performWithoutAnimation(
            [&] { toView->setFrame(content.offset(forward ? w : -w * 0.3, 0)); });
        std::weak_ptr<NavigationController> weak =
            std::static_pointer_cast<NavigationController>(keepAlive);
        View::animate(
            kTransitionDuration, 0, AnimationOptions::None, AnimationCurve::EaseInOut,
            [&] {
                toView->setFrame(content);
                fromView->setFrame(content.offset(forward ? -w * 0.3 : w, 0));
            },
            [weak, id](bool) {
                auto nav = weak.lock();
                if (nav && nav->transitionId_ == id) nav->completeTransition();
            });
    } else {
        completeTransition();
    }
}

void NavigationController::pushViewController(const ViewControllerPtr& controller, bool animated) {
    requireMainThread();
    if (!controller) return;
    adopt();
    // Pushing a controller that is already on the stack only logs and leaves the stack as it is.
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        logLine("NavigationController: the view controller is already on the stack");
        return;
    }
    completeTransition();
    auto from = topViewController();
    // The controller becomes a child before the slide, and hears didMoveToParentViewController
    // only when the transition finishes.
    addChildViewController(controller);
    stack_.push_back(controller);
    auto me = self();
    transition(from, controller, animated, true,
               [controller, me] { controller->didMoveToParentViewController(me); });
}

ViewControllerPtr NavigationController::popViewController(bool animated) {
    requireMainThread();
    adopt();
    // Any pending transition finishes first, so the stack and views are settled before the pop.
    completeTransition();
    // With only the root left, or nothing, nothing is popped and null is returned.
    if (stack_.size() < 2) return nullptr;
    auto from = stack_.back();
    stack_.pop_back();
    // Hears it will leave before the slide, and is removed from its parent only after its view has
    // gone.
    from->willMoveToParentViewController(nullptr);
    transition(from, topViewController(), animated, false,
               [from] { from->removeFromParentViewController(); });
    return from;
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(
    const ViewControllerPtr& controller, bool animated) {
    requireMainThread();
    adopt();
    completeTransition();
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // Returns empty when the controller is not on the stack or is already the top.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    for (auto& vc : popped) vc->willMoveToParentViewController(nullptr);
    // The slide runs only from the old top, popped.back(), to the target. At the end every popped
    // controller is removed from this parent.
    transition(popped.back(), controller, animated, false, [popped] {
        for (auto& vc : popped) vc->removeFromParentViewController();
    });
    return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewController(bool animated) {
    requireMainThread();
    // On an empty stack returns empty. A stack holding only its root also returns empty, through
    // popToViewController.
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<ViewControllerPtr> controllers,
                                              bool animated) {
    requireMainThread();
    adopt();
    completeTransition();
    std::vector<ViewControllerPtr> list;
    // Nulls and repeats are dropped, keeping the first position of each controller.
    for (auto& vc : controllers) {
        if (vc && std::find(list.begin(), list.end(), vc) == list.end()) list.push_back(vc);
    }
    auto from = topViewController();
    std::vector<ViewControllerPtr> old = std::move(stack_);
    std::vector<ViewControllerPtr> added, removed;
    // Controllers in both the old and new lists keep their child link and get no move calls.
    for (auto& vc : list) {
        if (std::find(old.begin(), old.end(), vc) == old.end()) added.push_back(vc);
    }
    for (auto& vc : old) {
        if (std::find(list.begin(), list.end(), vc) == list.end()) removed.push_back(vc);
    }
    stack_ = list;
    for (auto& vc : added) addChildViewController(vc);
    for (auto& vc : removed) vc->willMoveToParentViewController(nullptr);
    auto me = self();
    auto after = [me, added, removed] {
        // Removes only controllers still parented here, in case one was moved to another parent
        // before this runs.
        for (auto& vc : removed) {
            if (vc->parentViewController() == me) vc->removeFromParentViewController();
        }
        for (auto& vc : added) vc->didMoveToParentViewController(me);
    };
    auto to = topViewController();
    // An unchanged top means no slide and no appearance calls: only the bars update, and the links
    // are fixed at once.
    if (from == to) {
        updateBars();
        after();
        return;
    }
    // The new top slides in like a push when it was not on the old stack. If it was already there,
    // it comes back like a pop.
    bool forward = std::find(old.begin(), old.end(), to) == old.end();
    transition(from, to, animated, forward, after);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    requireMainThread();
    barHidden_ = hidden;
    if (!isViewLoaded()) {
        bar_->setHidden(hidden);
        return;
    }
    Rect b = viewIfLoaded()->bounds();
    double status = statusBarHeight();
    Rect shown(0, status, b.width(), NavigationBar::kHeight);
    // A hidden bar is parked just above the view's top edge.
    Rect gone(0, -NavigationBar::kHeight, b.width(), NavigationBar::kHeight);
    if (!animated) {
        View::performWithoutAnimation([&] {
            bar_->setFrame(hidden ? gone : shown);
            bar_->setHidden(hidden);
        });
        layoutContent();
        return;
    }
    // When shown with animation, a hidden bar is first parked above the view and unhidden, so it
    // slides down into place.
    if (!hidden) {
        View::performWithoutAnimation([&] {
            if (bar_->isHidden()) bar_->setFrame(gone);
            bar_->setHidden(false);
        });
    }
    std::weak_ptr<NavigationController> weak =
        std::static_pointer_cast<NavigationController>(self());
    View::animate(
        kBarAnimationDuration,
        [&] {
            bar_->setFrame(hidden ? gone : shown);
            layoutContent();
        },
        [weak](bool) {
            // Hides the bar only if it is still meant to be hidden, so a show requested during a
            // hide animation is not undone.
            if (auto nav = weak.lock(); nav && nav->barHidden_) nav->bar_->setHidden(true);
        });
}

void NavigationController::setToolbarHidden(bool hidden, bool animated) {
    requireMainThread();
    toolbarHidden_ = hidden;
    if (!isViewLoaded()) {
        toolbar_->setHidden(hidden);
        return;
    }
    Rect b = viewIfLoaded()->bounds();
    Rect shown(0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight);
    // A hidden toolbar is parked just below the view's bottom edge.
    Rect gone(0, b.height(), b.width(), Toolbar::kHeight);
    if (!animated) {
        View::performWithoutAnimation([&] {
            toolbar_->setFrame(hidden ? gone : shown);
            toolbar_->setHidden(hidden);
        });
        layoutContent();
        return;
    }
    // When shown with animation, a hidden toolbar is first parked below the view and unhidden, so
    // it slides up.
    if (!hidden) {
        View::performWithoutAnimation([&] {
            if (toolbar_->isHidden()) toolbar_->setFrame(gone);
            toolbar_->setHidden(false);
        });
    }
    std::weak_ptr<NavigationController> weak =
        std::static_pointer_cast<NavigationController>(self());
    View::animate(
        kBarAnimationDuration,
        [&] {
            toolbar_->setFrame(hidden ? gone : shown);
            layoutContent();
        },
        [weak](bool) {
            // Hides the toolbar only if toolbarHidden_ is still set when the animation ends.
            if (auto nav = weak.lock(); nav && nav->toolbarHidden_) nav->toolbar_->setHidden(true);
        });
}

}  // namespace kit
