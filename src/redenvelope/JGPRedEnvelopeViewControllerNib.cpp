// The red-envelope menu's nib: the backdrop and the two game buttons, one above the other below the
// middle of the screen, wired to singleGame and doubleGame and to the two outlets.
#include <algorithm>
#include <memory>

#include "kit/graphics/color.h"
#include "kit/graphics/image.h"
#include "kit/ui/button.h"
#include "kit/ui/image_view.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"
#include "kit/ui/view.h"
#include "redenvelope/JGPRedEnvelopeViewController.h"

namespace {

// Every game button has this fixed size; the layout uses it both for each button's frame and to
// size the whole group.
constexpr kit::Size kButtonSize{260, 80};
constexpr double kGap = 24;

// The menu's root view: the backdrop fills it; the buttons stand as one group centred across, its
// middle at 60 % of the height (never past the bottom).
class RedEnvelopeMenuView : public kit::View {
  public:
    explicit RedEnvelopeMenuView(kit::MakeKey key, const kit::Rect& frame)
        : kit::View(key, frame) {}

    kit::ImageViewPtr background;
    std::vector<kit::ButtonPtr> buttons;

    void layoutSubviews() override {
        kit::View::layoutSubviews();
        const kit::Rect b = bounds();
        if (background) background->setFrame(b);
        const double count = static_cast<double>(buttons.size());
        // Example at height 568: two buttons make a group of 2 × 80 + 24 = 184. Then 0.6 × 568 −
        // 92 = 248.8 is less than 568 − 184 − 24 = 360, so the buttons sit at y 248.8 and 352.8,
        // each centred at x (width − 260) / 2.
        const double group = count * kButtonSize.height + (count - 1) * kGap;
        double y = std::min(b.height() * 0.6 - group / 2, b.height() - group - kGap);
        // On a very short root the smaller value can be negative (height 200 gives 28 against −8),
        // so the group is pinned to the top instead.
        y = std::max(y, 0.0);
        for (const auto& button : buttons) {
            button->setFrame({{(b.width() - kButtonSize.width) / 2, y}, kButtonSize});
            y += kButtonSize.height + kGap;
        }
    }
};

using Action = void (JGPRedEnvelopeViewController::*)(kit::Control*);

kit::ButtonPtr makeGameButton(const char* image, const char* pressedImage,
                              const std::weak_ptr<JGPRedEnvelopeViewController>& owner,
                              Action action) {
    auto button = kit::Button::make(kit::ButtonType::Custom, {{0, 0}, kButtonSize});
    button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    button->setImage(kit::Image::named(pressedImage), kit::ControlState::Highlighted);
    button->addTarget(kit::ControlEvent::TouchUpInside,
                      [owner, action](kit::Control& sender, kit::ControlEvent) {
                          // Because the owner is weak, a button that outlives its menu does
                          // nothing on tap, and the button never keeps the menu alive.
                          if (auto menu = owner.lock()) ((*menu).*action)(&sender);
                      });
    return button;
}

kit::NibRegistry::Objects buildRedEnvelopeMenu(const std::shared_ptr<kit::Responder>& ownerObject) {
    // A missing owner, or one of another type, gives null here; the views are still built and
    // returned, just with no outlets set.
    auto owner = std::dynamic_pointer_cast<JGPRedEnvelopeViewController>(ownerObject);
    std::weak_ptr<JGPRedEnvelopeViewController> weakOwner = owner;

    auto root = kit::make<RedEnvelopeMenuView>(kit::Screen::main().bounds());
    root->setBackgroundColor(kit::colorWithHexString("4a080b"));
    root->setClipsToBounds(true);

    root->background = kit::ImageView::make(kit::Image::named("redenvelope_bg"));
    root->background->setContentMode(kit::ContentMode::ScaleAspectFill);
    // It is added before the buttons so that it lies beneath them.
    root->addSubview(root->background);

    auto single = makeGameButton("redenvelope_single", "redenvelope_single_press", weakOwner,
                                 &JGPRedEnvelopeViewController::singleGame);
    auto twin = makeGameButton("redenvelope_double", "redenvelope_double_press", weakOwner,
                               &JGPRedEnvelopeViewController::doubleGame);
    // Vector order is layout order, so the single-game button is placed above the double-game one.
    for (const auto& button : {single, twin}) {
        root->buttons.push_back(button);
        root->addSubview(button);
    }

    if (owner) {
        owner->setSingleGameButton(single);
        owner->setDoubleGameButton(twin);
        owner->setView(root);
    }
    return {root};
}

}  // namespace

void registerJGPRedEnvelopeViewControllerNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    // This is called from each menu's constructor, so the check keeps the first registration and
    // makes later calls no-ops.
    if (!registry.hasNib(JGPRedEnvelopeViewController::kNibName)) {
        registry.registerNib(JGPRedEnvelopeViewController::kNibName, &buildRedEnvelopeMenu);
    }
}
