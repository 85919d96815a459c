/*
 * Helpers the dice nibs share: register a nib only once, and add a backdrop picture sized to its
 * root.
 */
#include "dice/JGPDiceNibParts.h"

#include "kit/graphics/image.h"

void registerNibOnce(const std::string& name, kit::NibRegistry::Builder builder) {
    kit::NibRegistry& registry = kit::NibRegistry::shared();
    // The first builder registered under a name stays; a later call with that name does nothing.
    if (!registry.hasNib(name)) registry.registerNib(name, std::move(builder));
}

kit::ImageViewPtr addBackgroundImage(const kit::ViewPtr& root, const std::string& image) {
    auto background = kit::ImageView::make(kit::Image::named(image));
    background->setFrame(root->bounds());
    background->setContentMode(kit::ContentMode::ScaleAspectFill);
    background->setAutoresizingMask(kit::AutoresizingFlexibleWidth |
                                    kit::AutoresizingFlexibleHeight);
    // Index 0 puts the picture behind every existing subview, and the flexible mask keeps it sized
    // with root.
    root->insertSubview(background, 0);
    return background;
}
