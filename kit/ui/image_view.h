// Image views: a picture drawn in the bounds as the content mode says. Made with an image, the view
// takes the image's size. An image view takes no touches unless told to.
//
// Main thread only.
#pragma once

#include <memory>

#include "kit/graphics/image.h"
#include "kit/ui/view.h"

namespace kit {

enum class ContentMode {
    ScaleToFill,      // stretched over the bounds (the default)
    ScaleAspectFit,   // as large as fits whole, centred
    ScaleAspectFill,  // as small as covers the bounds, centred (overflow shows unless clipped)
    Center,           // own size, centred
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Where a picture of `imageSize` goes in `bounds` under a content mode.
Rect rectForContentMode(ContentMode mode, Size imageSize, const Rect& bounds);

class ImageView;
using ImageViewPtr = std::shared_ptr<ImageView>;

class ImageView : public View {
  public:
    static ImageViewPtr make(const Rect& frame = {}) { return kit::make<ImageView>(frame); }
    // A view of the image's size at (0, 0) showing it.
    static ImageViewPtr make(ImagePtr image);
    explicit ImageView(MakeKey key, const Rect& frame = {});
    ~ImageView() override;

    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);

    // The image's size (zero without one).
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;

    void draw(cairo_t* cr, const Rect& rect) override;

  private:
    ImagePtr image_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
};

}  // namespace kit
