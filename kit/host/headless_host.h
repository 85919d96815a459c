// The headless host: a screen of a preset size with a root layer, drawn on demand into a bitmap
// and written as PNG. Time is whatever the current clock says (the virtual clock in tests and
// scripted runs), so a frame can be taken at any moment of an animation.
#pragma once

#include <string>

#include "kit/foundation/error.h"
#include "kit/graphics/image.h"
#include "kit/host/screen_preset.h"
#include "kit/ui/layer.h"

namespace kit {

// Writes a frame as a PNG file into a folder that exists (atomically: a temporary file, then a
// rename; through a symbolic link to the file it leads to). A path that holds anything but a
// regular file, or a link to one, is refused. The error says why it could not write.
OptError writePngFile(const ImagePtr& frame, const std::string& path);

class HeadlessHost {
  public:
    // Sets the screen scale of the image loader (kit::setScreenScale) to the preset's.
    explicit HeadlessHost(ScreenPreset screen);

    const ScreenPreset& screen() const { return screen_; }
    // The screen's layer: bounds (0, 0, width, height) in points, black beneath.
    const LayerPtr& rootLayer() const { return root_; }

    // The frame at the current time or at a given clock time, opaque, at the screen's scale.
    ImagePtr renderFrame() const;
    ImagePtr renderFrame(double time) const;
    // Writes that frame as a PNG file (see writePngFile).
    OptError writeFrame(const std::string& path) const;
    OptError writeFrame(const std::string& path, double time) const;

  private:
    ScreenPreset screen_;
    LayerPtr root_;
};

}  // namespace kit
