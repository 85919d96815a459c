// Damage: the parts of a frame that differ from the frame before, so that a host keeping its last
// frame draws only those again.
//
// Each update compares what every layer of the trees will draw with what it drew in the last
// frame: its device matrix, its effective opacity, its place among its siblings, the changes made
// to it (every setter, setNeedsDisplay and tree change counts, see Layer::changeSerial) and its
// mask's. A layer that changed (or animates, or animated in the last frame) damages the device
// box of its drawing in both frames; a layer that came or went, the box where it is or was. A
// layer's box holds its bounds, what its drawing draws outside them (found once per change by
// drawing it into a recording), and its shadow; a shadow made of the layer's sublayers changes
// with any of them. Boxes are clipped by the bounds of the superlayers that mask to their bounds
// and by the frame.
//
// A layer whose place, opacity and shadow stayed as they were and whose changes were all changes
// of parts of its own drawing damages those parts only (Layer::changedPartSince: a
// setNeedsDisplayInRect, a painting's new stroke, a shape's stroke end set; the same for its
// mask), and so does one whose animations change only such values (Layer::animatedPartBetween: a
// shape's stroke end or start growing round its path). A sublayer added changes no part of the
// layer's own drawing: the sublayer itself and the siblings it moved show the change.
//
// Main thread only, like the layers.
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "kit/graphics/geometry.h"
#include "kit/ui/layer.h"

namespace kit {

class FrameDamage {
  public:
    FrameDamage();
    ~FrameDamage();
    FrameDamage(const FrameDamage&) = delete;
    FrameDamage& operator=(const FrameDamage&) = delete;

    // Compares the trees `roots` (drawn in order, each as its superlayer shows it, their common
    // superlayer space mapped to device pixels by `toDevice`) as they are at `time` with the
    // trees of the last call. Answers the rectangles of whole device pixels within
    // (0, 0, pixelSize) that must be drawn again: none when nothing changed, the whole frame on
    // the first call, after invalidate() or when `toDevice` or `pixelSize` changed.
    std::vector<Rect> update(const std::vector<LayerPtr>& roots, const AffineTransform& toDevice,
                             Size pixelSize, double time);
    // The next update() answers the whole frame (the frame's pixels were lost).
    void invalidate();

    // While one lives, the renderer drawing on `target` skips the layers whose drawing,
    // sublayers and shadow included, lies wholly outside `damage` (device pixels), by the boxes
    // the last update() measured; a layer drawn with another device matrix than measured is
    // drawn as usual.
    class Culling {
      public:
        Culling(const FrameDamage& damage, cairo_surface_t* target, std::vector<Rect> damaged);
        ~Culling();
        Culling(const Culling&) = delete;
        Culling& operator=(const Culling&) = delete;
    };
    // For the renderer: whether the layer, about to be drawn on `cr` whose matrix already holds
    // the layer's own geometry, lies outside the damage of the Culling in effect.
    static bool outsideDamage(cairo_t* cr, const Layer& model);

    struct State;  // the records of the last frame

  private:
    static thread_local const State* cullState_;
    std::unique_ptr<State> state_;
};

}  // namespace kit
