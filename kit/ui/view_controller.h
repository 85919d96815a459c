// View controllers: the owner of one screen's view, told when its view loads, appears,
// disappears and is laid out; the unit that navigation controllers stack and that is presented
// modally.
//
// View: loaded on first access of view() — loadView() (the nib named by nibName() built with the
// controller as owner, else a plain white view of the screen's size), then viewDidLoad().
//
// Appearance: each transition that brings a controller's view on screen calls viewWillAppear
// before it and viewDidAppear after it (an animated transition calls the second at the end of its
// animation); leaving the screen likewise calls viewWillDisappear and viewDidDisappear. A
// controller is told only when its state really changes (appearing twice in a row calls
// nothing). For two controllers trading places the order is: old willDisappear, new willAppear,
// old didDisappear, new didAppear. Containers pass the calls on to the children whose views they
// show (a navigation controller to its top controller).
//
// Presentation: presentViewController covers the screen with another controller's view, from the
// outermost container of the presenting controller (which is the presenting controller from then
// on). One controller presents at most one other at a time; presenting a second does nothing.
// dismissViewController, sent to the presenting controller or to the presented one, takes the
// presented controller (and whatever it presents) away; sent to a controller that neither
// presents nor is presented it does nothing and runs no completion. A presentation belongs to the
// presenting controller, so it survives changes beneath it (a navigation stack replaced under
// it). Animated presentations slide in from the bottom over kPresentationDuration seconds of the
// clock; completions run when the transition has ended. A presentation dismissed while it still
// slides in never takes the covered view off the screen; its completion still runs.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/bar_item.h"
#include "kit/ui/responder.h"
#include "kit/ui/view.h"

namespace kit {

class ViewController;
class NavigationController;
class NavigationItem;
class Window;
using ViewControllerPtr = std::shared_ptr<ViewController>;

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

class ViewController : public Responder, public ViewLayoutDelegate {
  public:
    static constexpr double kPresentationDuration = 0.35;
    using Completion = std::function<void()>;

    // With a nib name, loadView builds the view from that nib.
    explicit ViewController(MakeKey key, std::optional<std::string> nibName = std::nullopt);
    ~ViewController() override;

    // This controller as a shared pointer.
    ViewControllerPtr self() { return sharedAs<ViewController>(); }

    // ---- The view ----
    // Loads the view when needed.
    ViewPtr view();
    ViewPtr viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    // Sets the view (from loadView or a nib builder); it becomes the view's next responder.
    void setView(const ViewPtr& view);
    const std::optional<std::string>& nibName() const { return nibName_; }

    // Makes the view (see the top). A subclass that overrides it calls setView.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // Around each layout pass of the view.
    void viewWillLayoutSubviews() override {}
    void viewDidLayoutSubviews() override {}
    virtual void didReceiveMemoryWarning() {}

    AppearanceState appearanceState() const { return appearance_; }
    // Whether the view is on screen (appeared or appearing).
    bool isVisible() const {
        return appearance_ == AppearanceState::Appeared ||
               appearance_ == AppearanceState::Appearing;
    }
    // For containers: begin and end a change of the controller's appearance (the calls above).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // ---- Title and bars ----
    const std::string& title() const { return title_; }
    // Also the navigation item's title.
    void setTitle(std::string title);
    // Made on first use.
    std::shared_ptr<NavigationItem> navigationItem();
    const std::vector<BarButtonItemPtr>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    // ---- Containment ----
    ViewControllerPtr parentViewController() const { return parent_.lock(); }
    const std::vector<ViewControllerPtr>& childViewControllers() const { return children_; }
    // Adds a child (its view is the caller's to place); calls willMoveToParentViewController.
    void addChildViewController(const ViewControllerPtr& child);
    // Calls didMoveToParentViewController(null) and leaves the parent.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const ViewControllerPtr& /*parent*/) {}
    virtual void didMoveToParentViewController(const ViewControllerPtr& /*parent*/) {}
    // The navigation controller this controller (or a parent of it) is stacked in.
    std::shared_ptr<NavigationController> navigationController() const;

    // ---- Presentation ----
    void presentViewController(const ViewControllerPtr& controller, bool animated,
                               Completion completion = {});
    void dismissViewController(bool animated, Completion completion = {});
    // The controller that presents this one (or this one's outermost container).
    ViewControllerPtr presentingViewController() const;
    // The controller that this one (or its outermost container) presents.
    ViewControllerPtr presentedViewController() const;

    // ---- Status bar ----
    virtual bool prefersStatusBarHidden() const { return false; }
    // The child whose preference counts instead of this controller's (none by default).
    virtual ViewControllerPtr childViewControllerForStatusBarHidden() const { return nullptr; }
    // Asks the application to apply the preferences again.
    void setNeedsStatusBarAppearanceUpdate();
    // Whether the status bar is hidden: the preference of the controller shown on top in the key
    // window (its presented controllers and containers followed down).
    static bool isStatusBarHidden();
    // Called after each status-bar change (hosts draw the status bar).
    static void setStatusBarHandler(std::function<void(bool hidden)> handler);

    // A view's next responder is its controller; the controller's is the view's superview.
    ResponderPtr nextResponder() const override;

  protected:
    // The children the appearance calls pass on to: by default those whose views are loaded and
    // lie in this controller's view.
    virtual std::vector<ViewControllerPtr> childViewControllersForAppearance() const;

  private:
    friend class NavigationController;

    ViewControllerPtr outermost();
    void finishPresentation(const ViewControllerPtr& presented, bool animated,
                            const Completion& completion);
    void dismissPresented(bool animated, const Completion& completion);

    std::optional<std::string> nibName_;
    ViewPtr view_;
    bool loadingView_ = false;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::vector<BarButtonItemPtr> toolbarItems_;
    bool hidesBottomBarWhenPushed_ = false;

    std::weak_ptr<ViewController> parent_;
    std::vector<ViewControllerPtr> children_;

    std::weak_ptr<ViewController> presenting_;
    ViewControllerPtr presented_;
    bool dismissing_ = false;

    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    std::vector<std::weak_ptr<ViewController>> appearanceForwarded_;
};

}  // namespace kit
