// The screenshot share screen's nib: a dark veil over the whole container, the card shown whole
// in the middle, and the Share and Close buttons side by side under it.
#include <algorithm>
#include <memory>

#include "kit/graphics/color.h"
#include "kit/graphics/image.h"
#include "kit/ui/button.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"
#include "share/NPLShareScreenshotViewController.h"

namespace {

// The name buildScreen is registered under, matching the nib name the header gives for this
// screen.
constexpr const char* kNibName = "NPLShareScreenshotViewController";
constexpr double kMargin = 24;
constexpr kit::Size kButtonSize{120, 44};
constexpr double kButtonGap = 16;

class ScreenshotShareView : public kit::View {
  public:
    ScreenshotShareView(kit::MakeKey key, const kit::Rect& frame) : kit::View(key, frame) {}

    kit::ImageViewPtr card;
    kit::ButtonPtr share;
    kit::ButtonPtr close;

    // Lays the subviews out by hand on each layout pass. Example on 320 × 568 bounds: buttonsTop
    // is 568 − 24 − 44 = 500, the card gets origin (24, 24) and size 272 × 452, left is (320 − 240
    // − 16) / 2 = 32, so Share sits at x 32 and Close at x 168.
    void layoutSubviews() override {
        kit::View::layoutSubviews();
        const kit::Rect b = bounds();
        const double buttonsTop = b.height() - kMargin - kButtonSize.height;
        // std::max keeps the card's width and height at zero or more when the bounds are too small
        // for the margins and buttons; its origin stays at (kMargin, kMargin).
        if (card) {
            card->setFrame({{kMargin, kMargin},
                            {std::max(0.0, b.width() - 2 * kMargin),
                             std::max(0.0, buttonsTop - 2 * kMargin)}});
        }
        // Centres the pair of buttons plus the gap between them horizontally, so Close's x is
        // always Share's x plus one button width plus kButtonGap.
        const double left = (b.width() - 2 * kButtonSize.width - kButtonGap) / 2;
        if (share) share->setFrame({{left, buttonsTop}, kButtonSize});
        if (close) {
            close->setFrame({{left + kButtonSize.width + kButtonGap, buttonsTop}, kButtonSize});
        }
    }
};

using Action = void (NPLShareScreenshotViewController::*)(kit::Control*);

// The button holds its screen only weakly, so it never keeps the screen alive; a tap after the
// screen is gone does nothing.
kit::ButtonPtr makeButton(const char* image,
                          const std::weak_ptr<NPLShareScreenshotViewController>& owner,
                          Action action) {
    auto button = kit::Button::make(kit::ButtonType::Custom, {{0, 0}, kButtonSize});
    button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    button->addTarget(kit::ControlEvent::TouchUpInside,
                      [owner, action](kit::Control& sender, kit::ControlEvent) {
                          // Calls the given member function (actionShare or actionClose) on the
                          // live screen, passing the tapped button as the sender.
                          if (auto screen = owner.lock()) ((*screen).*action)(&sender);
                      });
    return button;
}

// Builds the views for the nib, sized to the main screen's bounds. When the owner object is not
// this screen class, the cast yields null: the views are still built and returned, but no outlet
// or view is set on any owner.
kit::NibRegistry::Objects buildScreen(const std::shared_ptr<kit::Responder>& ownerObject) {
    auto owner = std::dynamic_pointer_cast<NPLShareScreenshotViewController>(ownerObject);
    std::weak_ptr<NPLShareScreenshotViewController> weakOwner = owner;

    auto root = kit::make<ScreenshotShareView>(kit::Screen::main().bounds());
    root->setBackgroundColor(kit::Color::black().withAlpha(0.78));

    root->card = kit::ImageView::make();
    root->card->setContentMode(kit::ContentMode::ScaleAspectFit);
    root->addSubview(root->card);
    root->share =
        makeButton("screenshot_share", weakOwner, &NPLShareScreenshotViewController::actionShare);
    root->addSubview(root->share);
    root->close =
        makeButton("screenshot_close", weakOwner, &NPLShareScreenshotViewController::actionClose);
    root->addSubview(root->close);

    // Wires the card in as the screen's image view outlet and makes the root the screen's view, so
    // the screen can later put its card into this view.
    if (owner) {
        owner->setScreenshotImageView(root->card);
        owner->setView(root);
    }
    return {root};
}

}  // namespace

// The hasNib check makes repeated calls harmless: only the first one registers buildScreen.
void registerNPLShareScreenshotViewControllerNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    if (!registry.hasNib(kNibName)) registry.registerNib(kNibName, &buildScreen);
}
