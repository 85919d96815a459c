// A layer that keeps what is painted on it. Each stroke is drawn once, when it is added, into a
// coverage bitmap at device pixels (`contentsScale` pixels per point), and the layer shows that
// bitmap in its stroke colour. A stroke costs the same however many came before it, so a drawing
// that grows move by move (a finger wiping a scratch card) is as cheap at its end as at its start;
// a shape layer would stroke its whole path again for every frame.
//
// Lines added one after another with round caps meet without a seam, so a finger's path painted
// segment by segment looks the same as the whole path stroked at once, however far apart the
// moves are. As a mask (Layer::setMask) the painting lets through what lies under the strokes.
//
// The bitmap covers the bounds. Painting after the bounds' size or the scale has changed starts a
// new, empty bitmap; a picture of the layer at another scale shows the bitmap stretched.
//
// Each stroke is a change of the part it covers (Layer::changedPartSince), so a host drawing only
// what changed draws that part again, not the whole painting.
//
// Main thread only.
#pragma once

#include <cairo.h>

#include <memory>

#include "kit/graphics/path.h"
#include "kit/ui/layer.h"

namespace kit {

class PaintLayer;
using PaintLayerPtr = std::shared_ptr<PaintLayer>;

class PaintLayer : public Layer {
  public:
    static PaintLayerPtr make() { return kit::make<PaintLayer>(); }
    explicit PaintLayer(MakeKey key);
    ~PaintLayer() override;

    // Pixels per point of the bitmap; 0 (the default) is the screen's scale.
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale);

    // How later strokes are painted; strokes already painted keep their look, except the colour,
    // which is the colour of the whole painting (black by default).
    const Color& strokeColor() const { return style_.color; }
    void setStrokeColor(const Color& color);
    double lineWidth() const { return style_.lineWidth; }
    void setLineWidth(double width);
    cairo_line_cap_t lineCap() const { return style_.cap; }
    void setLineCap(cairo_line_cap_t cap);
    cairo_line_join_t lineJoin() const { return style_.join; }
    void setLineJoin(cairo_line_join_t join);

    // Paints a straight line in the layer's coordinates; with a round cap a line of no length is
    // a dot.
    void strokeLine(Point from, Point to);
    // Paints a whole path.
    void strokePath(const Path& path);
    // Wipes the painting.
    void clear();
    // Whether nothing has been painted since the layer was made or cleared.
    bool isEmpty() const;

    // How much of the pixel under a point (layer coordinates) is painted, from 0 to 1.
    double coverageAtPoint(Point point) const;

    void drawContent(cairo_t* cr) const override;

    // For the renderer: paints the current source of `cr` through the painting, the painting
    // placed as a mask sits in the layer it masks (the user space of `cr`), in one step and without
    // an offscreen copy. False, painting nothing, when the painting is not that simple (hidden,
    // translucent, animated, with sublayers or anything drawn besides the strokes).
    bool paintSourceThroughPainting(cairo_t* cr) const;

  protected:
    LayerPtr makePresentationCopy() const override;

  private:
    struct Canvas;
    struct Style {
        Color color = Color::black();
        double lineWidth = 1;
        cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
        cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    };

    // A context on the bitmap (made or made anew to fit the bounds and scale), in points; null
    // when the bounds are empty. `*replaced` tells whether a bitmap painted before was let go.
    cairo_t* beginPainting(bool* replaced);
    // Strokes the context's path; `reach` is a box (layer coordinates) of the path's points.
    void endPainting(cairo_t* cr, bool replaced, const Rect& reach);

    double contentsScale_ = 0;
    Style style_;
    // Shared with presentation copies, which draw what the model has painted.
    std::shared_ptr<Canvas> canvas_;
};

}  // namespace kit
