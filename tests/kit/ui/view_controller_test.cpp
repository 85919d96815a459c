// View controllers and the navigation controller: the lazily loaded view, the order of the
// appearance calls on push, pop, stack replacement, present and dismiss (animated on the clock
// or not), a dismissal begun while the presented one still slides in, presentations surviving a
// stack replaced beneath them, the bar and its items, the content frame under an opaque bar,
// child controllers, layout call-backs and nibs.
#include "kit/ui/view_controller.h"

#include <gtest/gtest.h>

#include "kit/ui/button.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/nib.h"
#include "kit/ui/table_view.h"
#include "view_fixture.h"

namespace {

using kit::NavigationController;
using kit::Rect;
using kit::ViewController;
using kit::ViewControllerPtr;
using Log = std::vector<std::string>;

class Logged : public ViewController {
  public:
    // Takes kit::MakeKey, so instances come from kit::make; the optional nib name goes on to
    // ViewController and decides how the view is built when it is first accessed.
    Logged(kit::MakeKey key, std::string name, Log* log,
           std::optional<std::string> nib = std::nullopt)
        : ViewController(key, std::move(nib)), name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    // Layout passes are counted, not logged, so they never show up in the appearance sequences the
    // tests compare.
    void viewDidLayoutSubviews() override { ++layouts; }
    bool prefersStatusBarHidden() const override { return hideStatusBar; }

    int layouts = 0;
    bool hideStatusBar = false;
    std::shared_ptr<kit::View> outlet;  // set by a nib builder

  private:
    // Writes "<name> <event>" into the shared log, so one vector shows how calls from several
    // controllers interleave.
    void note(const char* what) { log_->push_back(name_ + " " + what); }
    std::string name_;
    // Borrowed pointer to a log held elsewhere (the fixture's); the controller does not own it.
    Log* log_;
};

// Gives every test a visible key window and one log that all its controllers write to.
class ViewControllerTest : public viewtest::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        window = showWindow();
    }
    // Each controller made here writes into this fixture's log.
    std::shared_ptr<Logged> make(const std::string& name) { return kit::make<Logged>(name, &log); }
    // A window whose root is a navigation controller with `root` on its stack.
    std::shared_ptr<NavigationController> showNavigation(const ViewControllerPtr& root) {
        auto nav = NavigationController::make(root);
        window->setRootViewController(nav);
        // Installing the root has already logged its load and appearance calls; clearing here
        // means each expectation lists only the calls the test itself causes.
        log.clear();
        return nav;
    }

    kit::WindowPtr window;
    Log log;
};

// The view loads only when view() is first called. A second call returns the same view without
// loading again, and the view fills the 320 × 568 screen that the fixture configures.
TEST_F(ViewControllerTest, ViewLoadsOnFirstAccessOnly) {
    auto a = make("A");
    EXPECT_FALSE(a->isViewLoaded());
    auto view = a->view();
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view(), view);
    EXPECT_EQ(log, (Log{"A load"}));
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 568));
    // The view passes responder events up to its controller.
    EXPECT_EQ(view->nextResponder(), a);
}

TEST_F(ViewControllerTest, RootOfTheWindowAppears) {
    auto a = make("A");
    window->setRootViewController(a);
    EXPECT_EQ(log, (Log{"A load", "A willAppear", "A didAppear"}));
    EXPECT_EQ(window->rootView(), a->view());
    auto b = make("B");
    log.clear();
    window->setRootViewController(b);
    // On replacement the old root's willDisappear comes before the new controller even loads, and
    // each did-call follows all will-calls. The old view leaves the window.
    EXPECT_EQ(log,
              (Log{"A willDisappear", "B load", "B willAppear", "A didDisappear", "B didAppear"}));
    EXPECT_EQ(a->view()->superview(), nullptr);
}

TEST_F(ViewControllerTest, PushAndPopInOrder) {
    auto a = make("A");
    auto nav = showNavigation(a);
    auto b = make("B");
    nav->pushViewController(b, false);
    // Without animation all five calls happen inside the push. The new controller loads first,
    // then the outgoing controller's will-call comes before the incoming one's, and the did-calls
    // follow in the same order.
    EXPECT_EQ(log,
              (Log{"B load", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear"}));
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_EQ(b->view()->superview(), nav->view());
    EXPECT_EQ(a->view()->superview(), nullptr);

    // Animated: the did-calls come at the end of the slide.
    log.clear();
    // The stack shrinks at once, even though the slide has only begun.
    auto popped = nav->popViewController(true);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(nav->viewControllers(), (std::vector<ViewControllerPtr>{a}));
    EXPECT_EQ(log, (Log{"B willDisappear", "A willAppear"}));
    // Half way through only the two will-calls exist, and the outgoing view is still a subview.
    advance(NavigationController::kTransitionDuration / 2);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(b->view()->superview(), nav->view());  // still sliding out
    // Half a duration plus a full one, 1.5 durations in all, is past the end of the slide.
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(log, (Log{"B willDisappear", "A willAppear", "B didDisappear", "A didAppear"}));
    EXPECT_EQ(b->view()->superview(), nullptr);
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(a->view()->frame(), nav->contentFrame());
    // With only the root left, an animated pop removes nothing and returns null.
    EXPECT_EQ(nav->popViewController(true), nullptr);  // the root stays

    log.clear();
    nav->pushViewController(b, true);
    ASSERT_EQ(log, (Log{"A willDisappear", "B willAppear"}));
    advance(NavigationController::kTransitionDuration / 2);
    // Read from the presentation layer, which shows the in-flight position. Mid-way the pushed
    // view sits strictly between 0 and the screen width 320.
    double x = b->view()->layer()->presentationLayer()->frame().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 320);
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(log.back(), "B didAppear");
}

// A second animated push before the first has finished completes the first at once. B's did-calls
// land before C even loads, and both covered views end up out of the navigation view.
TEST_F(ViewControllerTest, PushDuringAnAnimatedPushFinishesTheFirst) {
    auto a = make("A");
    auto nav = showNavigation(a);
    auto b = make("B");
    auto c = make("C");
    nav->pushViewController(b, true);
    nav->pushViewController(c, true);
    advance(1);
    EXPECT_EQ(log,
              (Log{"B load", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear",
                   "C load", "B willDisappear", "C willAppear", "B didDisappear", "C didAppear"}));
    EXPECT_EQ(nav->topViewController(), c);
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->view()->superview(), nullptr);
}

TEST_F(ViewControllerTest, ReplacingTheStack) {
    auto a = make("A");
    auto nav = showNavigation(a);
    auto b = make("B");
    nav->pushViewController(b, false);
    log.clear();
    auto c = make("C");
    // Only the visible top B gets disappear calls; A was already covered and gets none. Both leave
    // the stack and lose their parent.
    nav->setViewControllers({c});
    EXPECT_EQ(log,
              (Log{"C load", "B willDisappear", "C willAppear", "B didDisappear", "C didAppear"}));
    EXPECT_EQ(a->parentViewController(), nullptr);
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(nav->childViewControllers(), (std::vector<ViewControllerPtr>{c}));
    // The same top: no appearance calls.
    log.clear();
    // Keeping c as the top while adding a below it changes the stack but calls no appearance
    // methods.
    nav->setViewControllers({a, c});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(nav->viewControllers().size(), 2u);
}

TEST_F(ViewControllerTest, PresentAndDismissInOrder) {
    auto a = make("A");
    auto nav = showNavigation(a);
    auto panel = make("P");
    int done = 0;
    // The presenter recorded is the navigation controller that holds a, not a itself. The panel's
    // view goes straight into the window with the window's bounds, and the navigation view is
    // taken out.
    a->presentViewController(panel, false, [&] { log.push_back("presented"); });
    EXPECT_EQ(log, (Log{"P load", "A willDisappear", "P willAppear", "A didDisappear",
                        "P didAppear", "presented"}));
    EXPECT_EQ(panel->presentingViewController(), nav);
    EXPECT_EQ(a->presentedViewController(), panel);
    EXPECT_EQ(panel->view()->superview(), window);
    EXPECT_EQ(panel->view()->frame(), window->bounds());
    EXPECT_EQ(nav->view()->superview(), nullptr);  // covered

    // A second presentation while one is up does nothing.
    auto other = make("Q");
    // Rejected: the view is never loaded and the completion never runs.
    a->presentViewController(other, false, [&] { ++done; });
    EXPECT_FALSE(other->isViewLoaded());
    EXPECT_EQ(done, 0);

    log.clear();
    // An animated dismissal puts the navigation view back at once, so it lies under the sliding
    // panel; the did-calls and the completion wait for the end.
    panel->dismissViewController(true, [&] { log.push_back("dismissed"); });
    EXPECT_EQ(log, (Log{"P willDisappear", "A willAppear"}));
    EXPECT_EQ(nav->view()->superview(), window);
    // The extra 0.1 puts the clock past the end of the slide rather than exactly on it.
    advance(kit::ViewController::kPresentationDuration + 0.1);
    EXPECT_EQ(log, (Log{"P willDisappear", "A willAppear", "P didDisappear", "A didAppear",
                        "dismissed"}));
    EXPECT_EQ(panel->view()->superview(), nullptr);
    EXPECT_EQ(panel->presentingViewController(), nullptr);
    // The navigation view comes back at index 0, below any later window subviews.
    EXPECT_EQ(window->subviews().front(), nav->view());

    // Dismissing one that is not presented does nothing, not even its completion.
    log.clear();
    // Neither the panel, already dismissed, nor a, which presents nothing, changes anything, and
    // their completions are dropped.
    panel->dismissViewController(false, [&] { ++done; });
    a->dismissViewController(false, [&] { ++done; });
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(ViewControllerTest, AnimatedPresentationCompletesAtItsEnd) {
    auto a = make("A");
    showNavigation(a);
    auto panel = make("P");
    bool done = false;
    // When animated, the completion waits for the slide to end.
    a->presentViewController(panel, true, [&] { done = true; });
    EXPECT_FALSE(done);
    advance(kit::ViewController::kPresentationDuration / 2);
    // Mid-way the panel's shown y lies strictly between 0 and the screen height 568.
    double y = panel->view()->layer()->presentationLayer()->frame().y();
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 568);
    EXPECT_FALSE(done);
    advance(kit::ViewController::kPresentationDuration);
    EXPECT_TRUE(done);
    EXPECT_EQ(log.back(), "P didAppear");
}

// Dismissing mid-slide still runs the presentation's completion first, then the dismissal's.
// Neither "P didAppear" nor "A didDisappear" is ever logged.
TEST_F(ViewControllerTest, DismissedWhileStillSlidingInLeavesThePresenterOnScreen) {
    auto a = make("A");
    auto nav = showNavigation(a);
    auto panel = make("P");
    Log done;
    a->presentViewController(panel, true, [&] { done.push_back("presented"); });
    advance(kit::ViewController::kPresentationDuration / 2);
    panel->dismissViewController(true, [&] { done.push_back("dismissed"); });
    // Two durations cover the rest of the slide-in and the whole slide-out.
    advance(kit::ViewController::kPresentationDuration * 2);
    EXPECT_EQ(done, (Log{"presented", "dismissed"}));
    EXPECT_EQ(nav->view()->superview(), window);
    EXPECT_EQ(panel->view()->superview(), nullptr);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(log, (Log{"P load", "A willDisappear", "P willAppear", "P willDisappear",
                        "A willAppear", "P didDisappear", "A didAppear"}));
}

TEST_F(ViewControllerTest, PresentationSurvivesTheStackReplacedBeneath) {
    auto ad = make("Ad");
    auto nav = showNavigation(ad);
    auto browser = make("Browser");
    auto browserNav = NavigationController::make(browser);
    // A navigation controller can itself be presented; no completion is passed here.
    nav->presentViewController(browserNav, false);
    log.clear();

    auto menu = make("Menu");
    nav->setViewControllers({menu});
    // Covered: the new top loads but does not appear; the old one goes quietly.
    EXPECT_EQ(log, (Log{"Menu load"}));
    EXPECT_EQ(nav->presentedViewController(), browserNav);
    EXPECT_EQ(browserNav->view()->superview(), window);
    // The presented stack's root reports the outer navigation controller as its presenter.
    EXPECT_EQ(browser->presentingViewController(), nav);

    log.clear();
    // Dismissing from the presented root brings the replaced stack's top on screen with the usual
    // four calls, its view placed in the navigation view.
    browser->dismissViewController(false);
    EXPECT_EQ(log, (Log{"Browser willDisappear", "Menu willAppear", "Browser didDisappear",
                        "Menu didAppear"}));
    EXPECT_EQ(menu->view()->superview(), nav->view());
}

TEST_F(ViewControllerTest, OpaqueBarPutsTheContentBelowIt) {
    auto a = make("A");
    auto nav = showNavigation(a);
    auto bar = nav->navigationBar();
    // The bar sits under the 20-point status bar: y 20, height 44.
    EXPECT_EQ(bar->frame(), Rect(0, 20, 320, 44));
    // Translucent (the default): the content runs under the bar.
    EXPECT_EQ(a->view()->frame(), Rect(0, 0, 320, 568));
    bar->setTranslucent(false);
    nav->layoutContent();
    // With an opaque bar the content starts below it at 20 + 44 = 64, leaving 568 − 64 = 504.
    EXPECT_EQ(a->view()->frame(), Rect(0, 64, 320, 504));
    nav->setNavigationBarHidden(true, false);
    EXPECT_TRUE(bar->isHidden());
    // Hidden without animation, the bar leaves the content the whole screen again.
    EXPECT_EQ(a->view()->frame(), Rect(0, 0, 320, 568));
    nav->setNavigationBarHidden(false, true);
    EXPECT_FALSE(bar->isHidden());
    // Shown with animation, the content frame is final at once; the bar's own frame is checked
    // only after the clock moves on.
    EXPECT_EQ(a->view()->frame(), Rect(0, 64, 320, 504));
    advance(1);
    EXPECT_EQ(bar->frame(), Rect(0, 20, 320, 44));
    // A top controller that hides the status bar moves the bar up.
    a->hideStatusBar = true;
    a->setNeedsStatusBarAppearanceUpdate();
    EXPECT_TRUE(ViewController::isStatusBarHidden());
    EXPECT_EQ(bar->frame(), Rect(0, 0, 320, 44));
    // With the status bar hidden the bar moves to y 0, and the content starts at 44 with height
    // 568 − 44 = 524.
    EXPECT_EQ(a->view()->frame(), Rect(0, 44, 320, 524));
    // An opaque toolbar shortens the content.
    nav->toolbar()->setTranslucent(false);
    nav->setToolbarHidden(false);
    // The opaque toolbar's 44 points sit at the bottom, y = 568 − 44 = 524, and come off the
    // content: 524 − 44 = 480.
    EXPECT_EQ(nav->toolbar()->frame(), Rect(0, 524, 320, 44));
    EXPECT_EQ(a->view()->frame(), Rect(0, 44, 320, 480));
}

TEST_F(ViewControllerTest, BarShowsTheTopItem) {
    auto a = make("A");
    auto nav = showNavigation(a);
    auto settings = kit::Button::make(kit::ButtonType::Custom, Rect(0, 0, 50, 50));
    a->navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(settings));
    auto logo = kit::View::make(Rect(0, 0, 80, 30));
    a->navigationItem()->setTitleView(logo);
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->rightView(), settings);
    EXPECT_EQ(settings->superview(), bar);
    // The 50-point custom view sits 16 points from the right edge, x = 320 − 16 − 50 = 254, and is
    // centred on the 44-point bar, y = (44 − 50) / 2 = −3.
    EXPECT_EQ(settings->frame(), Rect(320 - 16 - 50, -3, 50, 50));
    EXPECT_EQ(bar->titleView(), logo);
    // The title view is centred on the bar, at 320 / 2 = 160.
    EXPECT_DOUBLE_EQ(logo->center().x, 160);
    EXPECT_EQ(bar->leftView(), nullptr);  // the root has no back button

    auto b = make("B");
    nav->pushViewController(b, false);
    // The bar shows only the top item's buttons, so A's right item goes when B is pushed. B is not
    // the root, so it gets a back button.
    EXPECT_EQ(bar->rightView(), nullptr);
    ASSERT_TRUE(bar->backButton());
    EXPECT_EQ(bar->leftView(), bar->backButton());
    b->navigationItem()->setHidesBackButton(true);
    // Hiding the back button leaves the left side empty until it is shown again.
    EXPECT_EQ(bar->leftView(), nullptr);
    b->navigationItem()->setHidesBackButton(false);
    // The back button pops.
    bar->backButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    advance(1);
    EXPECT_EQ(nav->topViewController(), a);

    // A custom left item replaces the back button; its action runs on a tap.
    nav->pushViewController(b, false);
    bool tapped = false;
    // A title-only item whose action receives the item itself.
    auto back = kit::BarButtonItem::withTitle("返回", [&](kit::BarButtonItem&) { tapped = true; });
    b->navigationItem()->setLeftBarButtonItem(back);
    ASSERT_TRUE(bar->leftView());
    EXPECT_NE(bar->leftView(), bar->backButton());
    // The view the bar builds for the item is a control, so a simulated tap reaches the item's
    // action.
    std::static_pointer_cast<kit::Control>(bar->leftView())
        ->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_TRUE(tapped);

    // The attributes style the label that the bar builds from the top controller's title, which
    // here is set after them.
    kit::TitleTextAttributes attributes;
    attributes.foregroundColor = kit::Color::white();
    attributes.font = kit::Font::systemFont(18);
    bar->setTitleTextAttributes(attributes);
    b->setTitle("历史记录");
    auto title = std::dynamic_pointer_cast<kit::Label>(bar->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "历史记录");
    EXPECT_EQ(title->textColor(), kit::Color::white());
    EXPECT_EQ(title->font(), kit::Font::systemFont(18));
}

// The child is attached in the usual three steps. Its appearance calls nest inside the parent's:
// each of the parent's will- and did-calls comes just before the child's.
TEST_F(ViewControllerTest, ChildrenAppearWithTheirParent) {
    auto parent = make("Parent");
    auto child = make("Child");
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent);
    // The attachment steps loaded both views; clearing drops those loads.
    log.clear();
    window->setRootViewController(parent);
    EXPECT_EQ(
        log, (Log{"Parent willAppear", "Child willAppear", "Parent didAppear", "Child didAppear"}));
    EXPECT_EQ(child->parentViewController(), parent);
    child->removeFromParentViewController();
    EXPECT_TRUE(parent->childViewControllers().empty());
}

TEST_F(ViewControllerTest, LayoutPassesReachTheController) {
    auto a = make("A");
    window->setRootViewController(a);
    window->layoutIfNeeded();
    int before = a->layouts;
    // Installing and laying out the window reaches viewDidLayoutSubviews at least once. Marking
    // the view dirty and laying out again adds exactly one call.
    EXPECT_GE(before, 1);
    a->view()->setNeedsLayout();
    a->view()->layoutIfNeeded();
    EXPECT_EQ(a->layouts, before + 1);
}

// A cell that records whether loading a nib called awakeFromNib on it.
class AwakeCell : public kit::TableViewCell {
  public:
    using kit::TableViewCell::TableViewCell;
    void awakeFromNib() override { awoken = true; }
    bool awoken = false;
};

TEST_F(ViewControllerTest, NibsBuildViewsAndWireTheirOwner) {
    // The registry is shared across tests, so both nibs are unregistered at the end.
    auto& nibs = kit::NibRegistry::shared();
    // A builder receives the owner, so it can set outlets on the controller whose view it builds.
    // It returns the top-level objects, and the controller's view turns out to be the first of
    // them.
    nibs.registerNib("Screen", [](const std::shared_ptr<kit::Responder>& owner) {
        auto root = kit::View::make(Rect(0, 0, 320, 568));
        auto label = kit::View::make(Rect(10, 10, 100, 20));
        root->addSubview(label);
        if (auto screen = std::dynamic_pointer_cast<Logged>(owner)) screen->outlet = label;
        return kit::NibRegistry::Objects{root};
    });
    nibs.registerNib("Cell", [](const std::shared_ptr<kit::Responder>&) {
        return kit::NibRegistry::Objects{kit::View::make(), kit::make<AwakeCell>()};
    });

    // Naming a nib replaces the plain view with the builder's root, and viewDidLoad still runs
    // once.
    auto screen = kit::make<Logged>("S", &log, "Screen");
    auto view = screen->view();
    ASSERT_TRUE(screen->outlet);
    EXPECT_EQ(screen->outlet->superview(), view);
    EXPECT_EQ(log, (Log{"S load"}));

    // Loaded directly, a nib returns all its objects in order, and awakeFromNib has already been
    // called on the cell.
    auto cells = nibs.load("Cell");
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells.objects.size(), 2u);
    auto cell = std::dynamic_pointer_cast<AwakeCell>(cells.objects[1]);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->awoken);

    // A missing nib is an error; a controller that names one gets a plain view.
    auto missing = nibs.load("NoSuchNib");
    // A missing nib yields a false result that carries an error with NibErrorNotFound.
    EXPECT_FALSE(missing);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code, kit::NibErrorNotFound);
    auto lost = kit::make<Logged>("L", &log, "NoSuchNib");
    // A controller that names a missing nib still gets a view.
    EXPECT_TRUE(lost->view());
    nibs.unregisterNib("Screen");
    nibs.unregisterNib("Cell");
    EXPECT_FALSE(nibs.hasNib("Screen"));
}

}  // namespace
