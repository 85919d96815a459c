// The game screen's nib: the two play areas on a dark root. The single area spans the full width
// from the `constraint` outlet's distance below the top of the screen down to the bottom; the double
// area spans the upper half. Each shows its side's backdrop in its layer, so that the envelopes the
// game adds and removes are its only subviews.
#include <memory>

#include "kit/graphics/color.h"
#include "kit/graphics/context.h"
#include "kit/graphics/image.h"
#include "kit/ui/constraint.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"
#include "kit/ui/view.h"
#include "redenvelope/JGPPlayGameViewController.h"

namespace {

// A play area whose backdrop picture is drawn once for each size the area takes (the whole screen
// or half of it), so that a frame copies the picture instead of scaling a screen-sized one.
class PlayAreaView : public kit::View {
  public:
    explicit PlayAreaView(kit::MakeKey key, kit::ImagePtr backdrop)
        : kit::View(key), backdrop_(std::move(backdrop)) {}

    void layoutSubviews() override {
        kit::View::layoutSubviews();
        const kit::Size size = bounds().size;
        if (!backdrop_ || size == drawnSize_ || size.width <= 0 || size.height <= 0) return;
        drawnSize_ = size;
        kit::ImageContext context(size, true, kit::Screen::main().scale());
        context.drawImage(*backdrop_, {{0, 0}, size});
        layer()->setContents(context.image());
    }

  private:
    kit::ImagePtr backdrop_;
    kit::Size drawnSize_;
};

kit::ViewPtr makePlayArea(const char* backdrop, const char* color) {
    auto area = kit::make<PlayAreaView>(kit::Image::named(backdrop));
    area->setTranslatesAutoresizingMaskIntoConstraints(false);
    area->setBackgroundColor(kit::colorWithHexString(color));
    return area;
}

kit::NibRegistry::Objects buildPlayGame(const std::shared_ptr<kit::Responder>& ownerObject) {
    auto owner = std::dynamic_pointer_cast<JGPPlayGameViewController>(ownerObject);
    auto root = kit::View::make(kit::Screen::main().bounds());
    root->setBackgroundColor(kit::colorWithHexString("1a1a1a"));
    root->setClipsToBounds(true);

    auto single = makePlayArea("redenvelope_play_single", "8f1116");
    auto twin = makePlayArea("redenvelope_play_double", "f3d58f");
    root->addSubview(single);
    root->addSubview(twin);

    using A = kit::LayoutAttribute;
    auto top = kit::LayoutConstraint::make(single, A::Top, root, A::Top);
    root->addConstraints({
        top,
        kit::LayoutConstraint::make(single, A::Leading, root, A::Leading),
        kit::LayoutConstraint::make(single, A::Trailing, root, A::Trailing),
        kit::LayoutConstraint::make(single, A::Bottom, root, A::Bottom),
        kit::LayoutConstraint::make(twin, A::Top, root, A::Top),
        kit::LayoutConstraint::make(twin, A::Leading, root, A::Leading),
        kit::LayoutConstraint::make(twin, A::Trailing, root, A::Trailing),
        kit::LayoutConstraint::make(twin, A::Height, root, A::Height, 0.5),
    });

    if (owner) {
        owner->setSingleView(single);
        owner->setDoubleView(twin);
        owner->setConstraint(top);
        owner->setView(root);
    }
    return {root};
}

}  // namespace

void registerJGPPlayGameViewControllerNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    if (!registry.hasNib(JGPPlayGameViewController::kNibName)) {
        registry.registerNib(JGPPlayGameViewController::kNibName, &buildPlayGame);
    }
}
