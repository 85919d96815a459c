// The renderer: draws a layer tree with Cairo, using each layer's presentation values (its model
// with its animations applied at a given time).
//
// Per layer, bottom to top: its shadow, its background (rounded by the corner radius), its
// contents image (stretched over the bounds), its draw handler, its own content (shape, gradient),
// its sublayers in order, its border. With masksToBounds the contents, drawn content and
// sublayers are clipped to the rounded bounds (and no shadow is cast). A mask multiplies all of it
// by the mask layer's alpha; the opacity then applies to the whole as one group.
//
// What a later layer covers wholly with opaque pixels is not drawn (occlusion culling): each
// render call first collects the device rectangles covered by opaque backgrounds, opaque contents
// pictures and the opaque areas of drawings (Layer::opaqueAreaHandler) of layers that reach the
// target axis-aligned, with opacity 1 and no mask on their way; then a part of the frame (a
// shadow, a layer's own drawing, a border, the background) lying wholly beneath them is skipped,
// and one lying partly beneath them is clipped to the rest. A picture drawn from its kept
// resampled pixels (Image::drawInRect) is also left out when every row of its ink lies within what
// opaque layers drawn later cover, rounded clips and rounded backgrounds counted as the rounded
// shapes they are (a round picture under a round lid of its size; see kit::HiddenInk). The pixels
// are those of a frame drawn whole.
//
// A layer whose position is animated (it slides, e.g. a screen pushed) is drawn with its origin
// on the nearest whole device pixel. While it slides and nothing else of its tree changes (no
// other animation, no model change), a render call with culling on draws it from a bitmap of the
// whole tree (made at the first frame of the slide, or at the second frame in a row after its
// tree changed; dropped at the first render call with culling on that does not draw it so); so is
// a layer with shouldRasterize, at rest where it lies (its bitmap made at that fraction of a
// pixel, at the second frame in a row), while its whole tree stays unchanged. A render call with
// culling off draws every layer directly and leaves the kept bitmaps as they are: a frame drawn
// whole between two frames (a check of them) neither uses nor drops them. A view whose drawing
// reads state that changes elsewhere must call setNeedsDisplay when it changes, as for the
// window's damage.
#pragma once

#include <cairo.h>

#include <optional>
#include <vector>

#include "kit/graphics/geometry.h"
#include "kit/graphics/image.h"
#include "kit/ui/layer.h"

namespace kit {

// Draws the layer and its sublayers in the layer's own coordinate space: the bounds' origin sits at
// the user-space origin of `cr`, and the layer's own position and transform are not applied (its
// opacity, mask and shadow are). Presentation values at `time` (default: the clock's now).
void renderLayer(cairo_t* cr, const Layer& layer, double time);
void renderLayer(cairo_t* cr, const Layer& layer);

// Draws the layer as its superlayer shows it: the user space of `cr` is the superlayer's.
void renderLayerInSuperlayer(cairo_t* cr, const Layer& layer, double time);
// Draws the layers in order, each as its superlayer shows it (a host's windows). With a
// `background`, the target (within its clip) is first set to that colour wherever no opaque layer
// will cover it, in place of a clear of the whole frame.
void renderLayersInSuperlayer(cairo_t* cr, const std::vector<LayerPtr>& layers, double time,
                              const std::optional<Color>& background = std::nullopt);

// Occlusion culling is on unless turned off here (to compare frames with and without it).
void setOcclusionCulling(bool on);

// A picture of the layer at its bounds size, at `scale` pixels per point (0: the screen scale),
// transparent where nothing is drawn unless `opaque` (then black beneath).
ImagePtr renderLayer(const Layer& layer, double scale = 0, bool opaque = false);
ImagePtr renderLayer(const Layer& layer, double scale, bool opaque, double time);

// Where the layer's own drawing (its draw handler and drawContent) leaves ink, in its coordinate
// space: found by drawing it into a recording. Empty when it draws nothing; everywhere (a rectangle
// too large to matter) when it paints a group without a clip, which cairo cannot bound.
Rect inkOfOwnDrawing(const Layer& layer);
// inkOfOwnDrawing kept per change of the layer (a presentation copy, new at every frame, is
// measured each time).
Rect keptInkOfOwnDrawing(const Layer& layer);

// Appends a rectangle with rounded corners to the current path; the radius is clamped to half the
// shorter side, and 0 gives a plain rectangle.
void appendRoundedRect(cairo_t* cr, const Rect& rect, double radius);

}  // namespace kit
