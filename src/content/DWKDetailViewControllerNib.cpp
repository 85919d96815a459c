// The article page's nib: a dark title bar (status bar strip included) with the back button at the
// left, the title in the middle and the share button at the right, and the web view filling the
// rest, its top tied to the bar's bottom.
#include <memory>

#include "content/DWKDetailViewController.h"
#include "kit/graphics/color.h"
#include "kit/graphics/font.h"
#include "kit/graphics/image.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"

namespace {

// Matches the nib name the controller's constructor gives its base class.
constexpr const char* kNibName = "DWKDetailViewController";
constexpr double kStatusBarHeight = kit::NavigationController::kStatusBarHeight;
constexpr double kBarHeight = 44;
constexpr double kButtonWidth = 50;

using kit::LayoutAttribute;
using kit::LayoutConstraint;
using Action = void (DWKDetailViewController::*)(kit::Control*);

// Root view of the page: it places the bar and its three controls by hand from the current width,
// while the web view follows its constraints.
class DetailView : public kit::View {
  public:
    DetailView(kit::MakeKey key, const kit::Rect& frame) : kit::View(key, frame) {}

    kit::ViewPtr bar;
    kit::ButtonPtr back;
    kit::ButtonPtr share;
    kit::LabelPtr title;

    void layoutSubviews() override {
        const double width = bounds().width();
        // The bar covers the status bar strip too, so its height is kStatusBarHeight + 44 and its
        // controls start below the strip.
        bar->setFrame({0, 0, width, kStatusBarHeight + kBarHeight});
        back->setFrame({0, kStatusBarHeight, kButtonWidth, kBarHeight});
        share->setFrame({width - kButtonWidth, kStatusBarHeight, kButtonWidth, kBarHeight});
        // On a 375-point screen the share button sits at x 325 and the title gets the 275 points
        // between the two buttons.
        title->setFrame({kButtonWidth, kStatusBarHeight, width - 2 * kButtonWidth, kBarHeight});
        kit::View::layoutSubviews();  // the web view by its constraints
    }
};

// Makes a custom image button whose tap calls action on the page. The page is held weakly, so a
// tap after the page is gone does nothing and the button keeps no page alive.
kit::ButtonPtr makeButton(const char* image, const char* pressedImage,
                          const std::weak_ptr<DWKDetailViewController>& owner, Action action) {
    auto button = kit::Button::make(kit::ButtonType::Custom);
    button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    if (pressedImage) {
        button->setImage(kit::Image::named(pressedImage), kit::ControlState::Highlighted);
    }
    button->addTarget(kit::ControlEvent::TouchUpInside,
                      [owner, action](kit::Control& sender, kit::ControlEvent) {
                          if (auto page = owner.lock()) ((*page).*action)(&sender);
                      });
    return button;
}

kit::NibRegistry::Objects buildPage(const std::shared_ptr<kit::Responder>& ownerObject) {
    // Null when the owner is not a DWKDetailViewController; the views are still built and
    // returned, but no outlet is set.
    auto owner = std::dynamic_pointer_cast<DWKDetailViewController>(ownerObject);
    std::weak_ptr<DWKDetailViewController> weakOwner = owner;

    auto root = kit::make<DetailView>(kit::Screen::main().bounds());
    root->setBackgroundColor(kit::Color::white());

    root->bar = kit::View::make();
    root->bar->setBackgroundColor(kit::colorWithHexString("1a1a1a"));
    root->addSubview(root->bar);
    root->back = makeButton("red_bag_back", "red_bag_back_press", weakOwner,
                            &DWKDetailViewController::actionBack);
    root->addSubview(root->back);
    root->share =
        makeButton("share_icon", nullptr, weakOwner, &DWKDetailViewController::actionShare);
    root->addSubview(root->share);
    root->title = kit::Label::make();
    root->title->setFont(kit::Font::boldSystemFont(16));
    root->title->setTextColor(kit::Color::white());
    root->title->setTextAlignment(kit::TextAlignment::Center);
    root->addSubview(root->title);

    auto web = kit::WebView::make();
    web->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Below the bar, so the bar stays on top wherever the two overlap.
    root->insertSubviewBelow(web, root->bar);
    // The web view's top sits kStatusBarHeight + 44 below the root's top; this constraint is kept
    // as the page's webViewContraint.
    auto top = LayoutConstraint::make(web, LayoutAttribute::Top, root, LayoutAttribute::Top, 1,
                                      kStatusBarHeight + kBarHeight);
    root->addConstraints({
        top,
        LayoutConstraint::make(web, LayoutAttribute::Left, root, LayoutAttribute::Left),
        LayoutConstraint::make(web, LayoutAttribute::Right, root, LayoutAttribute::Right),
        LayoutConstraint::make(web, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom),
    });

    if (owner) {
        owner->setTitleLabel(root->title);
        owner->setWebView(web);
        owner->setWebViewContraint(top);
        owner->setView(root);
    }
    return {root};
}

}  // namespace

void registerDWKDetailViewControllerNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    // Registers once: later calls, from each new page's constructor, find the nib already there
    // and do nothing.
    if (!registry.hasNib(kNibName)) registry.registerNib(kNibName, &buildPage);
}
