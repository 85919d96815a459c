// Pieces that the dice module's nibs share.
#pragma once

#include <string>

#include "kit/ui/image_view.h"
#include "kit/ui/nib.h"
#include "kit/ui/view.h"

// Registers a nib builder under `name` unless one is registered already.
void registerNibOnce(const std::string& name, kit::NibRegistry::Builder builder);

// A picture covering the whole of `root` (and following its size) at the back of its subviews.
kit::ImageViewPtr addBackgroundImage(const kit::ViewPtr& root, const std::string& image);
