// The dinner-party list's nib: the background picture (its height tied to its width by the ratio
// constraint), a black mask over it whose alpha the list sets while scrolling, and the table over
// both, clear, without separators, its data source and delegate the owner.
#include "content/JGPDinnerPartyTableViewCell.h"
#include "content/JGPDinnerPartyViewController.h"
#include "kit/graphics/color.h"
#include "kit/graphics/image.h"
#include "kit/ui/nib.h"
#include "kit/ui/screen.h"

namespace {

constexpr const char* kNibName = "JGPDinnerPartyViewController";
// The background picture's height over its width.
constexpr double kBackgroundRatio = 667.0 / 375.0;

using kit::LayoutAttribute;
using kit::LayoutConstraint;

kit::NibRegistry::Objects buildList(const std::shared_ptr<kit::Responder>& ownerObject) {
    auto owner = std::dynamic_pointer_cast<JGPDinnerPartyViewController>(ownerObject);
    registerJGPDinnerPartyTableViewCellNib();

    auto root = kit::View::make(kit::Screen::main().bounds());
    root->setBackgroundColor(kit::colorWithHexString("1a1a1a"));
    root->setClipsToBounds(true);
    root->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);

    auto background = kit::ImageView::make(kit::Image::named("dinner_bg"));
    background->setContentMode(kit::ContentMode::ScaleAspectFill);
    background->setClipsToBounds(true);
    background->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(background);
    auto ratio = LayoutConstraint::make(background, LayoutAttribute::Height, background,
                                        LayoutAttribute::Width, kBackgroundRatio, 0);
    root->addConstraints({
        LayoutConstraint::make(background, LayoutAttribute::Left, root, LayoutAttribute::Left),
        LayoutConstraint::make(background, LayoutAttribute::Right, root, LayoutAttribute::Right),
        LayoutConstraint::make(background, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom),
        ratio,
    });

    auto mask = kit::View::make(root->bounds());
    mask->setBackgroundColor(kit::Color::black());
    mask->setAlpha(0);
    mask->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    mask->setUserInteractionEnabled(false);
    root->addSubview(mask);

    auto table = kit::TableView::make(root->bounds());
    table->setBackgroundColor(kit::Color::clear());
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    table->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    table->setAlwaysBounceVertical(true);
    root->addSubview(table);

    if (owner) {
        table->setDataSource(owner);
        table->setDelegate(owner);
        owner->setContentTableView(table);
        owner->setBgImageView(background);
        owner->setBgMaskView(mask);
        owner->setBgRatioConstraint(ratio);
        owner->setView(root);
    }
    return {root};
}

}  // namespace

void registerJGPDinnerPartyViewControllerNib() {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    if (!registry.hasNib(kNibName)) registry.registerNib(kNibName, &buildList);
}
