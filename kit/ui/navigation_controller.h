// Navigation controllers: a stack of view controllers of which the top one is shown, under a
// shared navigation bar (showing the top controller's navigation item) and above an optional
// toolbar (showing its toolbar items).
//
// Pushing slides the new controller's view in from the right over kTransitionDuration seconds of
// the clock (or shows it at once without animation); popping slides the top one out to the
// right. setViewControllers replaces the whole stack, with the appearance calls only when the top
// changes. The appearance calls follow the order of ViewController; they are made only while the
// navigation controller itself is on screen (it passes its own on to the top controller).
//
// The bar sits below the status bar (kStatusBarHeight points, none when the top controller prefers
// the status bar hidden). A translucent bar (the default) lets the top controller's view cover the
// whole navigation view; an opaque bar, while shown, puts it below the bar; an opaque toolbar,
// while shown, ends it above the toolbar. The toolbar starts hidden.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kit/ui/navigation_bar.h"
#include "kit/ui/view_controller.h"

namespace kit {

class NavigationController;
using NavigationControllerPtr = std::shared_ptr<NavigationController>;

class NavigationController : public ViewController {
  public:
    static constexpr double kTransitionDuration = 0.35;
    static constexpr double kBarAnimationDuration = 0.2;
    static constexpr double kStatusBarHeight = 20;

    static NavigationControllerPtr make(ViewControllerPtr root = nullptr);
    // Prefer make(): a controller made directly takes its root as child on first use.
    explicit NavigationController(MakeKey key, ViewControllerPtr root = nullptr);
    ~NavigationController() override;

    // ---- The stack ----
    const std::vector<ViewControllerPtr>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated = false);
    ViewControllerPtr topViewController() const;
    // The controller presented over the navigation controller, else the top one.
    ViewControllerPtr visibleViewController() const;

    // A controller already on the stack is not pushed again.
    void pushViewController(const ViewControllerPtr& controller, bool animated);
    // The controller popped; null when only the root is left.
    ViewControllerPtr popViewController(bool animated);
    std::vector<ViewControllerPtr> popToRootViewController(bool animated);
    std::vector<ViewControllerPtr> popToViewController(const ViewControllerPtr& controller,
                                                       bool animated);

    // ---- Bars ----
    const NavigationBarPtr& navigationBar() const { return bar_; }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    const ToolbarPtr& toolbar() const { return toolbar_; }
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // Where the top controller's view goes, in the navigation view.
    Rect contentFrame();
    // Points above the bar for the status bar.
    double statusBarHeight() const;

    // Lays out the bars and the top view (also after each layout pass of the view).
    void layoutContent();

    void loadView() override;
    void viewDidLayoutSubviews() override;
    ViewControllerPtr childViewControllerForStatusBarHidden() const override {
        return topViewController();
    }

  protected:
    std::vector<ViewControllerPtr> childViewControllersForAppearance() const override;

  private:
    friend class ViewController;

    void adopt();
    void updateBars();
    void completeTransition();
    void transition(const ViewControllerPtr& from, const ViewControllerPtr& to, bool animated,
                    bool forward, std::function<void()> after);

    std::vector<ViewControllerPtr> stack_;
    bool adopted_ = false;
    NavigationBarPtr bar_;
    ToolbarPtr toolbar_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
    std::function<void()> pendingFinish_;
    uint64_t transitionId_ = 0;
};

}  // namespace kit
