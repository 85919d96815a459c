// Building blocks of the layer scenes drawn by the render, damage and occlusion tests.
#pragma once

#include "kit/graphics/color.h"
#include "kit/graphics/geometry.h"
#include "kit/ui/layer.h"

namespace layertest {

// A layer filling `frame` with `background`.
inline kit::LayerPtr box(const kit::Rect& frame, const kit::Color& background) {
    kit::LayerPtr l = kit::Layer::make();
    l->setFrame(frame);
    l->setBackgroundColor(background);
    return l;
}

}  // namespace layertest
