#include "kit/net/image_view_loading.h"

#include <map>

namespace kit {

namespace {

// Shows a target's pictures in an image view for as long as the view lives.
class ImageViewTarget : public ImageTarget {
  public:
    explicit ImageViewTarget(std::weak_ptr<ImageView> view) : view_(std::move(view)) {}
    void setImage(ImagePtr image) override {
        if (auto view = view_.lock()) view->setImage(std::move(image));
    }
    bool isGone() const { return view_.expired(); }

  private:
    std::weak_ptr<ImageView> view_;
};

// One target per view, so that a view's newer load replaces its older one.
std::map<const ImageView*, std::shared_ptr<ImageViewTarget>>& targets() {
    static auto* map = new std::map<const ImageView*, std::shared_ptr<ImageViewTarget>>();
    return *map;
}

std::shared_ptr<ImageViewTarget> targetFor(const std::shared_ptr<ImageView>& view) {
    auto& map = targets();
    // Views that are gone leave first, so a new view at a reused address starts afresh.
    std::erase_if(map, [](const auto& entry) { return entry.second->isGone(); });
    auto& target = map[view.get()];
    if (!target) target = std::make_shared<ImageViewTarget>(view);
    return target;
}

}  // namespace

void setImageWithUrl(const std::shared_ptr<ImageView>& view, const std::string& url,
                     ImagePtr placeholder, ImageManager::Completion completion,
                     ImageLoadOptions options) {
    if (!view) return;
    setImageWithUrl(std::static_pointer_cast<ImageTarget>(targetFor(view)), url,
                    std::move(placeholder), std::move(completion), std::move(options));
}

void cancelImageLoad(ImageView& view) {
    auto& map = targets();
    auto it = map.find(&view);
    if (it != map.end()) cancelImageLoad(*it->second);
}

}  // namespace kit
