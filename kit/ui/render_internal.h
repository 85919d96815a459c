// What the parts of the renderer share (not part of the public interface): the walk that draws a
// layer tree (render.cpp), the recordings it measures and shadows (render_recording.cpp), the
// occlusion that culls what later layers hide (render_occlusion.cpp), the shadows
// (render_shadow.cpp) and the kept bitmaps of sliding and rasterized layers (render_kept.cpp).
// kit/ui/render.h says what the renderer promises.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kit/graphics/context.h"
#include "kit/graphics/geometry.h"
#include "kit/ui/layer.h"

namespace kit::render_detail {

// ---- Recordings (render_recording.cpp) ----

// The ink of a recording in its device space: empty when nothing is drawn, nullopt when cairo
// cannot bound it.
std::optional<Rect> recordedInk(cairo_surface_t* recording);
// When `group` was popped from a recording, clips `cr` to what it has drawn, so that painting it
// leaves ink the recording can bound; on other targets nothing.
void clipToInkOfGroup(cairo_t* cr, cairo_pattern_t* group);

// ---- Occlusion (render_occlusion.cpp) ----

// A box of whole device pixels.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool contains(const Box& b) const {
        return x0 <= b.x0 && y0 <= b.y0 && b.x1 <= x1 && b.y1 <= y1;
    }
    bool intersects(const Box& b) const { return x0 < b.x1 && b.x0 < x1 && y0 < b.y1 && b.y0 < y1; }
    Box intersection(const Box& b) const {
        return {std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
    }
    Box unionWith(const Box& b) const {
        if (b.empty()) return *this;
        if (empty()) return b;
        return {std::min(x0, b.x0), std::min(y0, b.y0), std::max(x1, b.x1), std::max(y1, b.y1)};
    }
    Box grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

// Device boxes stay within this, so that rounding never overflows an int.
constexpr double kFarthest = 1 << 24;

inline int toPixel(double v, bool up) {
    v = std::clamp(v, -kFarthest, kFarthest);
    return int(up ? std::ceil(v) : std::floor(v));
}

// Every device pixel the rectangle of user space (under `m`) touches, and one more all round.
Box outerBox(const cairo_matrix_t& m, const Rect& rect);
// The box of the clip of `cr`, in device pixels.
Box clipBox(cairo_t* cr);

// When a part of the frame is painted, counted along the walk: a layer's shadow at 3·order, its own
// drawing at 3·order + 1, its border at 3·end + 2 (after its sublayers: `end` is the order of the
// last layer of its tree); the frame's background at -1. An occluder counts for what is painted
// before it.
struct Paint {
    int time;
};
constexpr Paint kUnculled{INT_MIN};
constexpr Paint kBackground{-1};

// A rectangle with rounded corners in device space, axis-aligned (the corners' radii differ when
// scaled unevenly).
struct RoundRect {
    double x0, y0, x1, y1, rx, ry;

    // Narrows [*from, *to) to the columns of device row y it covers wholly, as innerBoxes counts
    // them (a pixel short of the arcs).
    void narrowToCovered(int y, int* from, int* to) const;
};

// What the superlayers let through wholly: boxes of whole pixels; and the same as the whole pixels
// within every clip's bounds and the rounded clips among them as they are (the boxes stop a
// staircase short of their arcs).
struct Clip {
    std::vector<Box> boxes;
    Box bound;
    std::vector<RoundRect> rounds;
};

// The device rectangles that the layers of one render call cover wholly with opaque pixels, each
// from the paint of the layer that covers it on.
class Occlusion {
  public:
    // A layer as the walk found it: its place in the order of painting, and its presentation,
    // made once for the frame.
    struct Node {
        int order = 0;
        int end = 0;
        std::shared_ptr<const Layer> presented;
    };

    // Collects the trees drawn by one render call on `cr`.
    Occlusion(cairo_t* cr, const std::vector<const Layer*>& roots, double time, bool ownGeometry);
    // Collects one tree whose root `cr` already places (a tree drawn into its kept bitmap).
    Occlusion(cairo_t* cr, const Layer& placedRoot, double time);

    const Node* find(const Layer& model) const {
        auto it = nodes_.find(&model);
        return it == nodes_.end() ? nullptr : &it->second;
    }
    // Whether an occluder painted after `paint` touches `box`.
    bool anyOver(Paint paint, const Box& box) const {
        return std::any_of(occluders_.begin(), occluders_.end(), [&](const Occluder& o) {
            return o.time > paint.time && o.box.intersects(box);
        });
    }
    // Collects the occluders painted after `paint` that touch `box`; true, collecting no more,
    // when one covers it wholly.
    bool over(Paint paint, const Box& box, std::vector<Box>& touching) const;
    // Whether occluders painted after `paint` cover every inked pixel of a bitmap whose top left
    // lies at device pixel (left, top), each of its rows wholly by one of them. Rounded
    // occluders count as they are here, not as their staircase of boxes: a round picture under a
    // round lid of its size is hidden.
    bool hides(Paint paint, int left, int top, const InkBands& bands) const;

    int suspended = 0;  // drawing into a recording whose ink makes a shadow

  private:
    // A rectangle covered from a paint time on.
    struct Occluder {
        int time;
        Box box;
    };
    // The same with the rounded clips it lies in (and its own rounded corners) as they are.
    struct Cover {
        int time;
        Box box;
        std::vector<RoundRect> rounds;
    };

    // How a root's own geometry is applied: all of it (as its superlayer shows it), only its
    // bounds' origin (drawn in its own space), or none (the matrix given already places it).
    enum class Placing { Own, AtBoundsOrigin, Already };

    void collect(const cairo_matrix_t& parent, const Layer& model, double time, Placing placing,
                 const Clip& clip, bool opaquePath, int& counter);
    // What the layer's rounded bounds let through of `clip`.
    static Clip clippedBy(const cairo_matrix_t& m, const Layer& p, const Clip& clip);
    void addOccluders(const cairo_matrix_t& m, const Layer& p, const Clip& clip, int time);

    std::unordered_map<const Layer*, Node> nodes_;
    std::vector<Occluder> occluders_;
    std::vector<Cover> covers_;
};

using Node = Occlusion::Node;

// The paints of a layer's shadow, its own drawing and what comes after its sublayers.
inline Paint shadowPaint(const Node* node) {
    return node ? Paint{3 * node->order} : kUnculled;
}
inline Paint ownPaint(const Node* node) {
    return node ? Paint{3 * node->order + 1} : kUnculled;
}
inline Paint afterTreePaint(const Node* node) {
    return node ? Paint{3 * node->end + 2} : kUnculled;
}

// The occlusion of the render call under way; null outside one and with culling off.
extern thread_local constinit Occlusion* gOcclusion;

// Limits what is drawn on `cr` while it lives to what no occluder painted after `paint` covers,
// for a part of the frame lying within the box `partBox()` answers (device pixels, asked only
// when an occluder may cover it); skip() when it is covered wholly. A part covered only a little
// is drawn whole.
class Unoccluded {
  public:
    template <class PartBox>
    Unoccluded(cairo_t* cr, Paint paint, PartBox partBox) : cr_(cr) {
        const Occlusion* occlusion = gOcclusion;
        if (paint.time == kUnculled.time || !occlusion || occlusion->suspended) return;
        const Box clip = clipBox(cr);
        if (!occlusion->anyOver(paint, clip)) return;
        limit(*occlusion, paint, Box(partBox()).intersection(clip), clip);
    }
    ~Unoccluded() {
        if (clipped_) cairo_restore(cr_);
    }
    Unoccluded(const Unoccluded&) = delete;
    Unoccluded& operator=(const Unoccluded&) = delete;

    bool skip() const { return skip_; }

  private:
    // Skips or clips the part lying within `box` (of the clip `clip`).
    void limit(const Occlusion& occlusion, Paint paint, const Box& box, const Box& clip);

    cairo_t* cr_;
    bool skip_ = false;
    bool clipped_ = false;
};

// Answers pictures painted on the frame as a part of it (painted at `paint`) whether what is
// painted after it hides them wholly, while it lives (see HiddenInk); nothing is hidden outside a
// culled render call, in a recording, or on another target.
class HiddenBeneath final : public HiddenInk {
  public:
    HiddenBeneath(cairo_t* cr, Paint paint)
        : occlusion_(gOcclusion),
          target_(cairo_get_target(cr)),
          paint_(paint),
          scope_(paint.time != kUnculled.time && occlusion_ && !occlusion_->suspended ? this
                                                                                      : nullptr) {}
    bool hides(cairo_t* cr, int left, int top, const InkBands& ink) const override;

  private:
    const Occlusion* occlusion_;
    cairo_surface_t* target_;
    Paint paint_;
    HiddenInkScope scope_;
};

// Draws without culling while it lives (a recording whose ink makes a shadow).
struct OcclusionSuspended {
    OcclusionSuspended() {
        if (gOcclusion) ++gOcclusion->suspended;
    }
    ~OcclusionSuspended() {
        if (gOcclusion) --gOcclusion->suspended;
    }
};

// The occlusion of one render call, installed while it lives (a render call nested in a drawing
// has its own); none with culling off.
class OcclusionScope {
  public:
    OcclusionScope(cairo_t* cr, const std::vector<const Layer*>& roots, double time,
                   bool ownGeometry);
    ~OcclusionScope() { gOcclusion = previous_; }
    OcclusionScope(const OcclusionScope&) = delete;
    OcclusionScope& operator=(const OcclusionScope&) = delete;

  private:
    Occlusion* previous_;
    std::optional<Occlusion> occlusion_;
};

// Whether render calls cull what later layers hide (see setOcclusionCulling).
bool occlusionCulling();

// ---- The walk (render.cpp) ----

// Whether a layer's transform can be drawn with: invertible and finite.
bool usableMatrix(const AffineTransform& m);
// A layer whose position is animated at `time` slides: it is drawn with its origin on a whole
// device pixel (the nearest), so that while it moves its pictures are copied at the pixels they
// were resampled to, not resampled again at each frame's fraction of a pixel. Frames are shown at
// whole pixels anyway; at rest the layer is drawn where it is.
bool slidesAt(const Layer& model, double time);
// Moves the origin of an axis-aligned matrix of a sliding layer to the nearest whole pixel.
void snapSliding(cairo_matrix_t& m, const Layer& model, double time);

// The layer (model, presented as `p`) on `cr`, whose matrix already places it: its shadow, body,
// mask and opacity.
void drawPlaced(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node);
// The layer's body multiplied by its mask's alpha when it has a mask (see drawBody).
void drawMasked(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node);
// Everything of the layer but its shadow, mask and opacity, in its coordinate space; with a
// node, each part only where nothing painted after it covers it.
void drawBody(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node);

// ---- Shadows (render_shadow.cpp) ----

// A layer whose shadow depends only on its size, corner radius, background and border (a plain
// layer without contents, mask or sublayers, whose drawing, if any, draws nothing: a view that
// does not draw content of its own).
bool castsShapeShadow(const Layer& model, const Layer& p);
// Paints the shadow of such a layer from the blurred shapes kept for its look and device size.
void drawShapeShadow(cairo_t* cr, const Layer& model, const Layer& p, double time,
                     const Node* node);
// Draws the layer's masked body into a recording, unculled, then the shadow of what it drew and
// the drawing itself, each where nothing painted after it covers it.
void drawRecordedWithShadow(cairo_t* cr, const Layer& model, const Layer& p, double time,
                            const Node* node);

// ---- Kept bitmaps (render_kept.cpp) ----

// Draws a sliding or rasterized layer from its kept bitmap (made now when it starts to slide or it
// is the second frame in a row); false, having drawn nothing, when it is not to be kept.
bool drawnKept(cairo_t* cr, const Layer& model, const Layer& p, double time, const Node* node);

// The kept bitmaps' part of one render call, while it lives: at the end of the outermost culled
// one, those it did not draw from are dropped.
class KeptRenderCall {
  public:
    explicit KeptRenderCall(bool culled);
    ~KeptRenderCall();
    KeptRenderCall(const KeptRenderCall&) = delete;
    KeptRenderCall& operator=(const KeptRenderCall&) = delete;

  private:
    static int& depth();  // of render calls under way on this thread

    bool outermost_;
    bool culled_;
};

}  // namespace kit::render_detail
