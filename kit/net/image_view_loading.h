// Loading pictures from the network straight into image views (feed thumbnails): the image view
// counterparts of setImageWithUrl / cancelImageLoad for image targets.
#pragma once

#include <memory>
#include <string>

#include "kit/net/image_loader.h"
#include "kit/ui/image_view.h"

namespace kit {

// Loads the picture at `url` into the view, with the rules of loads into an image target: the view
// shows the placeholder (or nothing) at once, then the picture, unless a newer load for the same
// view has begun by then; a view that is gone is forgotten. Main thread only.
void setImageWithUrl(const std::shared_ptr<ImageView>& view, const std::string& url,
                     ImagePtr placeholder = nullptr, ImageManager::Completion completion = {},
                     ImageLoadOptions options = {});
// Cancels the view's load, if any; the view keeps what it shows.
void cancelImageLoad(ImageView& view);

}  // namespace kit
