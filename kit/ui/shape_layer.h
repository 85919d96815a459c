// A layer that draws a path: filled, then stroked between strokeStart and strokeEnd (fractions of
// the path's length). Animatable key paths beyond the layer's: "strokeStart", "strokeEnd",
// "lineWidth", "fillColor", "strokeColor".
//
// A part of the path (strokeStart above 0 or strokeEnd below 1) is stroked as short pieces of the
// path cut at fixed places, so that a stroke growing or shrinking frame by frame (a progress ring)
// changes only near its ends: a host drawing only what changed draws those places again, not the
// whole shape.
//
// A fill drawn into a bitmap a second time in a row with the same scale, the same place within a
// device pixel and the same path keeps its coverage (an alpha mask at device pixels, with the
// layer and its presentation copies) and is painted through it after: a progress ring's still
// disc is not rasterised again at every frame of its stroke. So does a stroke drawn again with
// the same line and the same part of the path: a still ring beside something that moves is
// not stroked again at every frame.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>

#include "kit/graphics/path.h"
#include "kit/ui/layer.h"

namespace kit {

class ShapeLayer;
using ShapeLayerPtr = std::shared_ptr<ShapeLayer>;

class ShapeLayer : public Layer {
  public:
    static ShapeLayerPtr make() { return kit::make<ShapeLayer>(); }
    using Layer::Layer;

    // In the layer's coordinate space.
    const Path& path() const { return s_.path; }
    void setPath(Path path);
    // Black by default; clear for none.
    const Color& fillColor() const { return s_.fillColor; }
    void setFillColor(const Color& color);
    bool fillRuleEvenOdd() const { return s_.evenOdd; }
    void setFillRuleEvenOdd(bool on);
    // Clear (no stroke) by default.
    const Color& strokeColor() const { return s_.strokeColor; }
    void setStrokeColor(const Color& color);
    double lineWidth() const { return s_.lineWidth; }
    void setLineWidth(double width);
    cairo_line_cap_t lineCap() const { return s_.lineCap; }
    void setLineCap(cairo_line_cap_t cap);
    cairo_line_join_t lineJoin() const { return s_.lineJoin; }
    void setLineJoin(cairo_line_join_t join);
    double strokeStart() const { return s_.strokeStart; }
    void setStrokeStart(double fraction);
    double strokeEnd() const { return s_.strokeEnd; }
    void setStrokeEnd(double fraction);

    std::optional<AnimValue> valueForKeyPath(const std::string& keyPath) const override;
    bool setValueForKeyPath(const std::string& keyPath, const AnimValue& value) override;
    void drawContent(cairo_t* cr) const override;
    // The path's box with the reach of the stroke about it.
    std::optional<Rect> contentInkBound() const override;
    // The disc a circle's opaque fill covers, with the band of an opaque stroke along all of it.
    std::optional<RoundedArea> opaqueContentArea(double pixelsPerUnit) const override;

  protected:
    LayerPtr makePresentationCopy() const override;
    std::optional<Rect> partRedrawnBy(const std::string& keyPath,
                                      const Layer& before) const override;

  private:
    struct ShapeProperties {
        Path path;
        Color fillColor = Color::black();
        bool evenOdd = false;
        Color strokeColor = Color::clear();
        double lineWidth = 1;
        cairo_line_cap_t lineCap = CAIRO_LINE_CAP_BUTT;
        cairo_line_join_t lineJoin = CAIRO_LINE_JOIN_MITER;
        double strokeStart = 0;
        double strokeEnd = 1;
    };
    // The fill's and the stroke's coverage at device pixels, kept between frames (shared with
    // presentation copies): a large still fill under a moving stroke, or a still ring beside
    // something that moves, is rasterised once.
    struct KeptCoverage;
    // How a fill or a stroke is drawn, in device pixels: the scale, the fraction of a pixel its
    // origin lies at, the rasterising settings, and for a stroke its line and the part of the path
    // it covers.
    struct CoverageDrawing {
        double xx = 0, yy = 0, fx = 0, fy = 0, tolerance = 0;
        cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
        double lineWidth = 0, start = 0, end = 0;
        cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
        cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
        bool withFill = false;  // the stroke's and the fill's coverage as one
        bool operator==(const CoverageDrawing&) const = default;
    };
    using Cover = std::function<void(cairo_t* c, double* extents)>;
    std::shared_ptr<KeptCoverage> keptFill() const;
    std::shared_ptr<KeptCoverage> keptStroke() const;
    void forgetCoverage();
    bool drawKept(cairo_t* cr, KeptCoverage& kept, CoverageDrawing drawing, const Color& colour,
                  const Cover& cover) const;
    mutable std::shared_ptr<KeptCoverage> keptFill_;
    mutable std::shared_ptr<KeptCoverage> keptStroke_;

    void setStrokeRange(double start, double end);
    // Where the stroke now drawn differs from the stroke of the range from `oldStart` to
    // `oldEnd`, everything else the same: empty when nowhere; nullopt when maybe all along.
    std::optional<Rect> strokeChangeFrom(double oldStart, double oldEnd) const;
    // The path cut into the pieces a part of it is stroked with.
    Path strokePieces() const;
    // Where the stroke of the part from `start` to `end` of the pieces reaches (an empty rectangle
    // when the range is empty).
    Rect strokeBoxOfPart(const Path& pieces, double start, double end) const;

    ShapeProperties s_;
};

}  // namespace kit
