// The screen: its size in points, its scale (pixels per point) and the kind of device. The host
// sets it from a device preset before the app starts; by default it is a 320 × 568 point phone
// screen at scale 2.
#pragma once

#include "kit/graphics/geometry.h"
#include "kit/graphics/image.h"

namespace kit {

class View;

enum class UserInterfaceIdiom { Phone, Pad };

class Screen {
  public:
    static Screen& main();

    // Sets the size, the scale (also the scale of images loaded by name) and the idiom.
    void configure(Size size, double scale, UserInterfaceIdiom idiom);

    // (0, 0) and the size in points.
    Rect bounds() const { return {{0, 0}, size_}; }
    double scale() const { return scale_; }
    UserInterfaceIdiom idiom() const { return idiom_; }
    // The screen's pixels as the box a picture covering the whole screen is decoded for.
    PixelBox coveredPixels() const {
        return {size_.width * scale_, size_.height * scale_, true};
    }

    // A view showing what the screen shows now: the visible windows, lowest first. With
    // `afterScreenUpdates` pending layout is done first.
    std::shared_ptr<View> snapshotViewAfterScreenUpdates(bool afterScreenUpdates);

  private:
    Size size_{320, 568};
    double scale_ = 2;
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
};

}  // namespace kit
