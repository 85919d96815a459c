// The about screen's nib: the paper background, the app's icon, its name and version, and a line
// on what it offers, centred one above the other.
#include <memory>

#include "dice/JGPAboutUsViewController.h"
#include "kit/foundation/bundle.h"
#include "kit/graphics/image.h"
#include "kit/ui/constraint.h"
#include "kit/ui/image_view.h"
#include "kit/ui/label.h"
#include "dice/JGPDiceNibParts.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"

namespace {

using kit::LayoutAttribute;
using kit::LayoutConstraint;

constexpr const char* kNibName = "JGPAboutUsViewController";
constexpr const char* kAppName = "咕噜咚咚";
constexpr const char* kSummary = "聚会好帮手：摇骰子、抢红包、饭局趣闻";

kit::LabelPtr makeLabel(const std::string& text, double size, const char* color) {
    auto label = kit::Label::make();
    label->setText(text);
    label->setFont(kit::Font::systemFont(size));
    label->setTextColor(kit::colorWithHexString(color));
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setBackgroundColor(kit::Color::clear());
    return label;
}

// Centres `view` horizontally in `root`, its top `gap` points below `above` (or the root's top).
void placeBelow(const kit::ViewPtr& root, const kit::ViewPtr& view, const kit::ViewPtr& above,
                double gap) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(view);
    root->addConstraint(LayoutConstraint::make(view, LayoutAttribute::CenterX, root,
                                               LayoutAttribute::CenterX));
    root->addConstraint(LayoutConstraint::make(view, LayoutAttribute::Top, above ? above : root,
                                               above ? LayoutAttribute::Bottom
                                                     : LayoutAttribute::Top,
                                               1, gap));
}

kit::NibRegistry::Objects buildAbout(const std::shared_ptr<kit::Responder>& ownerObject) {
    auto root = kit::View::make(kit::Screen::main().bounds());
    root->setClipsToBounds(true);
    addBackgroundImage(root, "light_bg");

    auto icon = kit::ImageView::make(kit::Image::named("icon"));
    icon->setContentMode(kit::ContentMode::ScaleAspectFit);
    icon->layer()->setCornerRadius(20);
    icon->setClipsToBounds(true);
    placeBelow(root, icon, nullptr, 60);
    root->addConstraint(LayoutConstraint::make(icon, LayoutAttribute::Width, 96));
    root->addConstraint(LayoutConstraint::make(icon, LayoutAttribute::Height, 96));

    auto name = makeLabel(kAppName, 22, "#d7262b");
    placeBelow(root, name, icon, 18);
    auto version =
        makeLabel("版本 " + kit::Bundle::main().shortVersionString(), 14, "#8a7a5c");
    placeBelow(root, version, name, 8);
    auto summary = makeLabel(kSummary, 14, "#666666");
    placeBelow(root, summary, version, 24);

    if (auto owner = std::dynamic_pointer_cast<kit::ViewController>(ownerObject)) {
        owner->setView(root);
    }
    return {root};
}

}  // namespace

void registerJGPAboutUsViewControllerNib() {
    registerNibOnce(kNibName, &buildAbout);
}
