// Bitmap drawing contexts: draw with Cairo in points, then take the picture as an Image.
#pragma once

#include <cairo.h>

#include <vector>

#include "kit/graphics/color.h"
#include "kit/graphics/geometry.h"
#include "kit/graphics/image.h"
#include "kit/graphics/path.h"

namespace kit {

struct StrokeStyle {
    double lineWidth = 1;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    double miterLimit = 10;
    std::vector<double> dash;  // empty: solid
    double dashPhase = 0;

    // Sets these on the context.
    void apply(cairo_t* cr) const;
};

// Clips `cr` to a box of device space, rounded out to whole pixels.
void clipToDeviceRect(cairo_t* cr, double x0, double y0, double x1, double y1);
// Clips `cr` to the whole device pixels that `rect`, in the current user space, touches.
void clipToDeviceBoxOf(cairo_t* cr, const Rect& rect);

// Where a bitmap (ARGB32) is not wholly transparent, as boxes of whole pixels: per band of rows
// (at most 64 bands), from the first to the last column holding any ink. Painted with OVER
// within its bands, a bitmap gives the same pixels as painted whole, without reading and
// blending its empty parts (the corners of a round picture, the gaps between a panel's buttons).
// Per row, the first and last column holding ink (none: first > last), from the bitmap's top
// left.
struct InkSpan {
    int first, last;
};
struct InkBands {
    std::vector<cairo_rectangle_int_t> boxes;  // from the bitmap's top left
    bool worthClipping = false;                // they leave out a good share of the bitmap
    std::vector<InkSpan> rows;                 // one per row of the bitmap
};
InkBands inkBandsOf(cairo_surface_t* bitmap);
// Narrows later drawing on `cr` to the bands of a bitmap whose top left lies at (x, y) of the
// current user space (device pixels under an identity matrix).
void clipToInkBands(cairo_t* cr, const InkBands& bands, double x, double y);

// What is drawn after the drawing under way covers wholly, asked before a bitmap is painted: a
// renderer that knows which opaque drawing comes later (kit/ui/render.h) installs one with
// HiddenInkScope while it draws a part of a frame, so that a picture lying wholly beneath, e.g.
// under a round lid, is not painted at all. Nothing is installed while drawing is recorded or
// drawn apart (then nothing counts as hidden).
class HiddenInk {
  public:
    virtual ~HiddenInk() = default;
    // Whether every inked pixel of a bitmap painted now on `cr` with its top left at device pixel
    // (left, top) is covered wholly by opaque drawing to come.
    virtual bool hides(cairo_t* cr, int left, int top, const InkBands& ink) const = 0;
};
// The test installed on this thread, or null.
const HiddenInk* hiddenInk();
// Installs a test (null: none) while it lives.
class HiddenInkScope {
  public:
    explicit HiddenInkScope(const HiddenInk* test);
    ~HiddenInkScope();
    HiddenInkScope(const HiddenInkScope&) = delete;
    HiddenInkScope& operator=(const HiddenInkScope&) = delete;

  private:
    const HiddenInk* previous_;
};

class ImageContext {
  public:
    // A context of `size` points at `scale` pixels per point (0: the screen scale; the pixel size
    // is rounded up). A non-opaque context starts fully transparent; an opaque one starts opaque
    // black, and its picture has no transparency.
    explicit ImageContext(Size size, bool opaque = false, double scale = 0);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    // The context to draw with; its user space is in points, origin at the top left.
    cairo_t* cr() const { return cr_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }
    bool opaque() const { return opaque_; }
    int pixelWidth() const;
    int pixelHeight() const;

    void fillRect(const Rect& r, const Color& c);
    // Makes the area transparent (opaque contexts: black).
    void clearRect(const Rect& r);
    void fillPath(const Path& p, const Color& c, bool evenOdd = false);
    void strokePath(const Path& p, const Color& c, const StrokeStyle& style = {});
    // Narrows later drawing to the inside of the path (until restoreState).
    void clip(const Path& p);
    void saveState();
    void restoreState();
    void drawImage(const Image& image, const Rect& rect, double alpha = 1.0);
    void drawImage(const Image& image, Point topLeft, double alpha = 1.0);

    // A picture of what has been drawn so far, at the context's scale. The context stays usable.
    ImagePtr image() const;

  private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    Size size_;
    double scale_ = 1;
    bool opaque_ = false;
};

}  // namespace kit
