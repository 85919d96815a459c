// The history screen's nib: the paper background and, at the top, the header label above the
// list, which the screen places under it.
#include <memory>

#include "dice/JGPHistoryViewController.h"
#include "kit/graphics/image.h"
#include "kit/ui/image_view.h"
#include "kit/ui/label.h"
#include "dice/JGPDiceNibParts.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"

namespace {

// Key under which the builder is registered, and the name the screen passes to its base class.
constexpr const char* kNibName = "JGPHistoryViewController";
constexpr const char* kHeaderText = "最近10次开牌，长按记录可清空";
constexpr double kHeaderHeight = 56;

// Builds the root at the main screen's bounds, with the header laid over the background.
kit::NibRegistry::Objects buildHistory(const std::shared_ptr<kit::Responder>& ownerObject) {
    // An owner that is not a history screen gets null here; the views are still built and
    // returned, but no outlet or view is set.
    auto owner = std::dynamic_pointer_cast<JGPHistoryViewController>(ownerObject);
    const kit::Rect screen = kit::Screen::main().bounds();
    auto root = kit::View::make(screen);
    root->setClipsToBounds(true);

    addBackgroundImage(root, "light_bg");

    // Full screen width, 56 points high, at the top. The flexible-width mask keeps it full width
    // if the root is resized.
    auto header = kit::Label::make({0, 0, screen.width(), kHeaderHeight});
    header->setText(kHeaderText);
    header->setFont(kit::Font::systemFont(13));
    header->setTextColor(kit::colorWithHexString("#8a7a5c"));
    header->setTextAlignment(kit::TextAlignment::Center);
    header->setBackgroundColor(kit::Color::clear());
    header->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    root->addSubview(header);

    // Hands the header outlet and the root view to the screen, which later pins the strip under
    // that header.
    if (owner) {
        owner->setHeaderLabel(header);
        owner->setView(root);
    }
    return {root};
}

}  // namespace

void registerJGPHistoryViewControllerNib() {
    // Later calls leave the first registration in place.
    registerNibOnce(kNibName, &buildHistory);
}
