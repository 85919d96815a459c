#include "kit/ui/view_controller.h"

#include <algorithm>
#include <map>

#include "kit/foundation/log.h"
#include "kit/foundation/main_thread.h"
#include "kit/ui/application.h"
#include "kit/ui/navigation_bar.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"
#include "kit/ui/window.h"

namespace kit {

namespace {

std::function<void(bool)>& statusBarHandler() {
    static std::function<void(bool)> handler;
    return handler;
}

// Where a presenting controller's view was before a presentation covered it.
struct CoveredPlace {
    std::weak_ptr<View> superview;
    size_t index = 0;
};

// Never destroyed: controllers held by static objects (the application's windows) may be
// released after static destruction has begun.
std::map<const ViewController*, CoveredPlace>& coveredPlaces() {
    static auto* places = new std::map<const ViewController*, CoveredPlace>;
    return *places;
}

}  // namespace

ViewController::ViewController(MakeKey key, std::optional<std::string> nibName)
    : Responder(key), nibName_(std::move(nibName)) {}

ViewController::~ViewController() {
    coveredPlaces().erase(this);
}

// ---- The view ----

ViewPtr ViewController::view() {
    requireMainThread();
    if (!view_ && !loadingView_) {
        auto keepAlive = self();
        loadingView_ = true;
        loadView();
        if (!view_) {
            auto plain = View::make(Screen::main().bounds());
            plain->setBackgroundColor(Color::white());
            setView(plain);
        }
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(const ViewPtr& view) {
    requireMainThread();
    if (view_ == view) return;
    if (view_ && view_->viewController().get() == this) view_->setViewController(nullptr);
    view_ = view;
    if (view_) view_->setViewController(shared_from_this());
}

void ViewController::loadView() {
    requireMainThread();
    if (nibName_) {
        NibRegistry::Result result = NibRegistry::shared().load(*nibName_, shared_from_this());
        if (!result) {
            logLine("ViewController: " + result.error->description);
        } else if (!view_) {
            setView(result.objects.front());
        }
        if (view_) return;
    }
    auto plain = View::make(Screen::main().bounds());
    plain->setBackgroundColor(Color::white());
    setView(plain);
}

// ---- Appearance ----

std::vector<ViewControllerPtr> ViewController::childViewControllersForAppearance() const {
    std::vector<ViewControllerPtr> result;
    if (!view_) return result;
    for (const auto& child : children_) {
        if (child->view_ && child->view_->isDescendantOfView(view_.get())) result.push_back(child);
    }
    return result;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keepAlive = self();
    if (appearing) {
        if (isVisible()) return;
        view();
        appearance_ = AppearanceState::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (!isVisible()) return;
        appearance_ = AppearanceState::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    appearanceForwarded_.clear();
    for (const auto& child : childViewControllersForAppearance()) {
        appearanceForwarded_.push_back(child);
        child->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::endAppearanceTransition() {
    auto keepAlive = self();
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    auto forwarded = std::move(appearanceForwarded_);
    appearanceForwarded_.clear();
    for (const auto& weak : forwarded) {
        if (auto child = weak.lock()) child->endAppearanceTransition();
    }
}

// ---- Title and bars ----

void ViewController::setTitle(std::string title) {
    requireMainThread();
    title_ = std::move(title);
    navigationItem()->setTitle(title_);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = kit::make<NavigationItem>(title_);
    return navigationItem_;
}

void ViewController::setToolbarItems(std::vector<BarButtonItemPtr> items, bool animated) {
    requireMainThread();
    toolbarItems_ = std::move(items);
    if (auto nav = navigationController(); nav && nav->topViewController().get() == this) {
        nav->toolbar()->setItems(toolbarItems_, animated);
    }
}

// ---- Containment ----

void ViewController::addChildViewController(const ViewControllerPtr& child) {
    requireMainThread();
    if (!child || child.get() == this) return;
    if (child->parent_.lock().get() == this) return;
    if (child->parent_.lock()) child->removeFromParentViewController();
    child->willMoveToParentViewController(self());
    children_.push_back(child);
    child->parent_ = self();
}

void ViewController::removeFromParentViewController() {
    requireMainThread();
    auto parent = parent_.lock();
    if (!parent) return;
    auto keepAlive = self();
    std::erase(parent->children_, keepAlive);
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    }
    return nullptr;
}

// ---- Presentation ----

ViewControllerPtr ViewController::outermost() {
    ViewControllerPtr vc = self();
    while (auto p = vc->parent_.lock()) vc = p;
    return vc;
}

ViewControllerPtr ViewController::presentingViewController() const {
    requireMainThread();
    const ViewController* vc = this;
    while (auto p = vc->parent_.lock()) vc = p.get();
    return vc->presenting_.lock();
}

ViewControllerPtr ViewController::presentedViewController() const {
    requireMainThread();
    const ViewController* vc = this;
    while (auto p = vc->parent_.lock()) vc = p.get();
    return vc->presented_;
}

void ViewController::presentViewController(const ViewControllerPtr& controller, bool animated,
                                           Completion completion) {
    requireMainThread();
    if (!controller) return;
    auto presenter = outermost();
    if (presenter->presented_) {
        logLine("ViewController: already presenting a view controller; the new one is not shown");
        return;
    }
    if (controller == presenter || controller->presenting_.lock() || controller->parent_.lock()) {
        logLine("ViewController: the view controller to present is already shown elsewhere");
        return;
    }
    presenter->presented_ = controller;
    controller->presenting_ = presenter;

    std::shared_ptr<Window> window = presenter->view_ ? presenter->view_->window() : nullptr;
    if (!window) window = Application::shared().keyWindow();
    ViewPtr view = controller->view();
    if (window) {
        Rect b = window->bounds();
        View::performWithoutAnimation([&] {
            view->setFrame(animated ? b.offset(0, b.height()) : b);
            view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
            window->addSubview(view);
        });
    }
    const bool presenterVisible = presenter->isVisible();
    if (presenterVisible) presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);

    auto finish = [presenter, controller, presenterVisible, completion] {
        // Dismissed before it had wholly come in: the covered view stays on screen and the
        // dismissal ends the appearance calls. The completion runs all the same.
        if (presenter->presented_ == controller && !controller->dismissing_) {
            // The covered view leaves the screen while the presented one covers it.
            ViewPtr covered = presenter->view_;
            if (covered && covered->superview() && controller->view_ && covered->window() &&
                covered->window() == controller->view_->window()) {
                ViewPtr parent = covered->superview();
                const auto& siblings = parent->subviews();
                size_t index =
                    size_t(std::find(siblings.begin(), siblings.end(), covered) - siblings.begin());
                coveredPlaces()[presenter.get()] = CoveredPlace{parent, index};
                covered->removeFromSuperview();
            }
            if (presenterVisible) presenter->endAppearanceTransition();
            controller->endAppearanceTransition();
        }
        if (completion) completion();
    };
    if (animated && window) {
        Rect target = window->bounds();
        View::animate(
            kPresentationDuration, 0, AnimationOptions::None, AnimationCurve::EaseOut,
            [&] { view->setFrame(target); }, [finish](bool) { finish(); });
    } else {
        finish();
    }
}

void ViewController::dismissViewController(bool animated, Completion completion) {
    requireMainThread();
    auto context = outermost();
    if (context->presented_) {
        context->dismissPresented(animated, completion);
    } else if (auto presenter = context->presenting_.lock()) {
        presenter->dismissPresented(animated, completion);
    }
    // Neither presenting nor presented: nothing happens.
}

void ViewController::dismissPresented(bool animated, const Completion& completion) {
    requireMainThread();
    auto target = presented_;
    if (!target || target->dismissing_) return;
    auto keepAlive = self();
    // Whatever the presented controller presents goes first, at once.
    if (target->presented_) target->dismissPresented(false, {});
    target->dismissing_ = true;

    // The covered view comes back beneath the presented one.
    auto place = coveredPlaces().find(this);
    if (place != coveredPlaces().end()) {
        auto parent = place->second.superview.lock();
        size_t index = place->second.index;
        coveredPlaces().erase(place);
        if (parent && view_ && !view_->superview()) {
            View::performWithoutAnimation([&] {
                if (target->view_ && target->view_->superview() == parent) {
                    parent->insertSubviewBelow(view_, target->view_);
                } else {
                    parent->insertSubview(view_, index);
                }
            });
        }
    }
    const bool presenterOnScreen = view_ && view_->window() != nullptr;
    target->beginAppearanceTransition(false, animated);
    if (presenterOnScreen) beginAppearanceTransition(true, animated);

    auto finish = [keepAlive, target, presenterOnScreen, completion] {
        if (target->view_) target->view_->removeFromSuperview();
        if (keepAlive->presented_ == target) keepAlive->presented_.reset();
        target->presenting_.reset();
        target->dismissing_ = false;
        target->endAppearanceTransition();
        if (presenterOnScreen) keepAlive->endAppearanceTransition();
        if (completion) completion();
    };
    ViewPtr targetView = target->view_;
    auto window = targetView ? targetView->window() : nullptr;
    if (animated && window) {
        Rect b = window->bounds();
        View::animate(
            kPresentationDuration, 0, AnimationOptions::None, AnimationCurve::EaseIn,
            [&] { targetView->setFrame(b.offset(0, b.height())); }, [finish](bool) { finish(); });
    } else {
        finish();
    }
}

// ---- Status bar ----

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    requireMainThread();
    if (auto nav = navigationController(); nav && nav->isViewLoaded()) nav->layoutContent();
    if (auto* self = dynamic_cast<NavigationController*>(this); self && isViewLoaded()) {
        self->layoutContent();
    }
    if (statusBarHandler()) statusBarHandler()(isStatusBarHidden());
}

bool ViewController::isStatusBarHidden() {
    auto window = Application::shared().keyWindow();
    if (!window) return false;
    ViewControllerPtr vc = window->rootViewController();
    if (!vc) return false;
    for (int guard = 0; guard < 64; ++guard) {
        if (auto presented = vc->presentedViewController(); presented && !presented->dismissing_) {
            vc = presented;
            continue;
        }
        if (auto child = vc->childViewControllerForStatusBarHidden()) {
            vc = child;
            continue;
        }
        break;
    }
    return vc->prefersStatusBarHidden();
}

void ViewController::setStatusBarHandler(std::function<void(bool)> handler) {
    requireMainThread();
    statusBarHandler() = std::move(handler);
}

ResponderPtr ViewController::nextResponder() const {
    if (view_) {
        if (auto parent = view_->superview()) return parent;
    }
    if (auto parent = parent_.lock()) return parent;
    return presenting_.lock();
}

// ---- The window's root ----

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    auto old = rootViewController_;
    if (old == controller) return;
    const bool oldVisible = old && old->isVisible();
    if (oldVisible) old->beginAppearanceTransition(false, false);
    rootViewController_ = controller;
    if (controller) {
        View::performWithoutAnimation([&] { setRootView(controller->view()); });
        controller->beginAppearanceTransition(true, false);
    } else {
        setRootView(nullptr);
    }
    if (oldVisible) old->endAppearanceTransition();
    if (controller) controller->endAppearanceTransition();
}

}  // namespace kit
