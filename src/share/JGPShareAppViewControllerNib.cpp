// The share-the-app page's nib: the poster in the middle of a dark page, and under it the hint
// (the view tagged 1000, which small screens and pads hide).
#include <algorithm>
#include <memory>

#include "kit/graphics/color.h"
#include "kit/graphics/image.h"
#include "kit/ui/image_view.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"
#include "share/JGPShareAppViewController.h"

namespace {

// The key buildPage is filed under; registering again under this name is skipped.
constexpr const char* kNibName = "JGPShareAppViewController";
constexpr double kHintGap = 24;

class ShareAppView : public kit::View {
  public:
    ShareAppView(kit::MakeKey key, const kit::Rect& frame) : kit::View(key, frame) {}

    kit::ImageViewPtr poster;
    kit::ImageViewPtr hint;

    // The poster is a square whose side is the smallest of the poster image's width, width − 40
    // and height − 40. The poster and hint are centred as one block, no closer than 20 to the top.
    // Example: on 375 × 667 with a 600-wide poster and a visible 200 × 40 hint, side is 335, total
    // is 399 and top is 134. The poster goes at (20, 134) and the hint at (87.5, 493).
    void layoutSubviews() override {
        kit::View::layoutSubviews();
        const kit::Rect b = bounds();
        // A missing image counts as size zero, so a missing poster gives a side of 0.
        const kit::Size posterSize = poster->image() ? poster->image()->size() : kit::Size{};
        const kit::Size hintSize = hint->image() ? hint->image()->size() : kit::Size{};
        const double side = std::min({posterSize.width, b.width() - 40, b.height() - 40});
        // A hidden hint takes no room in the centring, though its frame is still set below.
        const double total = side + (hint->isHidden() ? 0 : kHintGap + hintSize.height);
        const double top = std::max(20.0, (b.height() - total) / 2);
        poster->setFrame({{(b.width() - side) / 2, top}, {side, side}});
        hint->setFrame({{(b.width() - hintSize.width) / 2, top + side + kHintGap}, hintSize});
    }
};

kit::NibRegistry::Objects buildPage(const std::shared_ptr<kit::Responder>& ownerObject) {
    // When the owner is not this controller, the view is still built and returned, but no
    // controller gets it.
    auto owner = std::dynamic_pointer_cast<JGPShareAppViewController>(ownerObject);
    auto root = kit::make<ShareAppView>(kit::Screen::main().bounds());
    root->setBackgroundColor(kit::colorWithHexString("1a1a1a"));
    root->poster = kit::ImageView::make(kit::Image::named("share_app_poster"));
    root->poster->setContentMode(kit::ContentMode::ScaleAspectFit);
    root->addSubview(root->poster);
    root->hint = kit::ImageView::make(kit::Image::named("share_app_tip"));
    root->hint->setTag(JGPShareAppViewController::kSmallScreenHiddenTag);
    root->addSubview(root->hint);
    if (owner) owner->setView(root);
    return {root};
}

}  // namespace

void registerJGPShareAppViewControllerNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    if (!registry.hasNib(kNibName)) registry.registerNib(kNibName, &buildPage);
}
