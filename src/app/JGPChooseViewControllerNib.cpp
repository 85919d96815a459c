// The home menu's nib: the background picture and the three entry buttons stacked in the middle
// of the screen, each wired to its action on the owner, the dice button also to the outlet.
#include <algorithm>
#include <memory>

#include "app/JGPChooseViewController.h"
#include "kit/graphics/image.h"
#include "kit/ui/button.h"
#include "kit/ui/image_view.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"
#include "kit/ui/view.h"

namespace {

constexpr const char* kNibName = "JGPChooseViewController";
constexpr kit::Size kEntrySize{280, 110};
// The largest gap between entries: on a tall screen the group stays centred rather than spreading
// out.
constexpr double kMaxGap = 36;

// The menu's root view: the background fills it; the entries are stacked as one group in the
// middle, the gaps between them sharing the height left over (at most kMaxGap each).
class ChooseMenuView : public kit::View {
  public:
    ChooseMenuView(kit::MakeKey key, const kit::Rect& frame) : kit::View(key, frame) {}

    kit::ImageViewPtr background;
    std::vector<kit::ButtonPtr> entries;

    void layoutSubviews() override {
        kit::View::layoutSubviews();
        const kit::Rect b = bounds();
        if (background) background->setFrame(b);
        if (entries.empty()) return;
        const double count = static_cast<double>(entries.size());
        const double spare = std::max(0.0, b.height() - count * kEntrySize.height);
        // For example, a height of 800 leaves 470 spare, so the gap is min(36, 117.5) = 36 and the
        // entries start at 199, 345 and 491. A height of 300 leaves nothing spare, so the gap is 0
        // and y = -15, and the root's clipping cuts the overflow.
        const double gap = std::min(kMaxGap, spare / (count + 1));
        double y = (b.height() - count * kEntrySize.height - (count - 1) * gap) / 2;
        for (const auto& entry : entries) {
            entry->setFrame({{(b.width() - kEntrySize.width) / 2, y}, kEntrySize});
            y += kEntrySize.height + gap;
        }
    }
};

using Action = void (JGPChooseViewController::*)(kit::Control*);

kit::ButtonPtr makeEntry(const char* image, const char* highlightedImage,
                         const std::weak_ptr<JGPChooseViewController>& owner, Action action) {
    // Every entry keeps kEntrySize; layoutSubviews only moves it.
    auto button = kit::Button::make(kit::ButtonType::Custom, {{0, 0}, kEntrySize});
    button->setImage(kit::Image::named(image), kit::ControlState::Normal);
    if (highlightedImage) {
        button->setImage(kit::Image::named(highlightedImage), kit::ControlState::Highlighted);
    }
    button->addTarget(kit::ControlEvent::TouchUpInside,
                      [owner, action](kit::Control& sender, kit::ControlEvent) {
                          if (auto menu = owner.lock()) ((*menu).*action)(&sender);
                      });
    return button;
}

kit::NibRegistry::Objects buildChooseMenu(const std::shared_ptr<kit::Responder>& ownerObject) {
    // A null or non-menu owner still gets the full view tree, but no outlet or view is set and
    // every entry's tap does nothing.
    auto owner = std::dynamic_pointer_cast<JGPChooseViewController>(ownerObject);
    std::weak_ptr<JGPChooseViewController> weakOwner = owner;

    auto root = kit::make<ChooseMenuView>(kit::Screen::main().bounds());
    root->setBackgroundColor(kit::colorWithHexString("1a1a1a"));
    root->setClipsToBounds(true);

    root->background = kit::ImageView::make(kit::Image::named("index_bg"));
    root->background->setContentMode(kit::ContentMode::ScaleAspectFill);
    root->addSubview(root->background);

    // The dice entry gets no pressed image here; the menu's viewDidLoad adds one through the
    // outlet.
    auto dice =
        makeEntry("touzi_icon", nullptr, weakOwner, &JGPChooseViewController::enterDiceView);
    auto envelope = makeEntry("index_red_envelope", "index_red_envelope_press", weakOwner,
                              &JGPChooseViewController::redEnvelope);
    auto dinner = makeEntry("index_dinner", "index_dinner_press", weakOwner,
                            &JGPChooseViewController::dinnerParty);
    for (const auto& entry : {dice, envelope, dinner}) {
        root->entries.push_back(entry);
        root->addSubview(entry);
    }

    if (owner) {
        owner->setDiceButton(dice);
        owner->setView(root);
    }
    return {root};
}

}  // namespace

void registerJGPChooseViewControllerNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    // Checking first makes every construction after the first keep the existing registration.
    if (!registry.hasNib(kNibName)) registry.registerNib(kNibName, &buildChooseMenu);
}
