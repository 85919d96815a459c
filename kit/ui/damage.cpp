#include "kit/ui/damage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "kit/ui/render.h"

namespace kit {

namespace {

// A few device pixels round every box: antialiased edges and resampled pictures reach a pixel
// beyond the shape's own edge.
constexpr double kMargin = 2;

struct Record {
    AffineTransform matrix;      // the layer's coordinates -> device pixels
    Rect box;                    // the device box of its own drawing (and shadow), clipped
    Rect reach;                  // the box of its whole drawing, sublayers included
    uint64_t serial = 0;         // Layer::changeSerial
    uint64_t inner = 0;          // its mask's look but the mask's own changes; with a shadow of
                                 // its sublayers, theirs
    const Layer* mask = nullptr;
    uint64_t maskSerial = 0;     // the mask's Layer::changeSerial
    AffineTransform maskMatrix;  // the mask's coordinates -> device pixels
    double opacity = 1;          // with its superlayers'
    const Layer* parent = nullptr;
    size_t index = 0;
    bool moving = false;         // animating
    bool maskMoving = false;     // its mask animating
    // Its presentation, while it has animations: what its animations showed in this frame.
    std::shared_ptr<const Layer> presented;
    // Where it changed since the last frame (device pixels), when only parts of what it draws
    // itself changed: its place, opacity, mask's look and shadow unchanged.
    std::optional<Rect> part;

    bool sameLook(const Record& o) const {
        return !moving && !o.moving && matrix == o.matrix && box == o.box && serial == o.serial &&
               inner == o.inner && mask == o.mask && maskSerial == o.maskSerial &&
               opacity == o.opacity && parent == o.parent && index == o.index;
    }
};

uint64_t mix(uint64_t h, uint64_t v) {
    return (h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2))) * 0xff51afd7ed558ccdULL;
}

bool usable(const AffineTransform& m) {
    const double det = m.a * m.d - m.b * m.c;
    return std::isfinite(det) && std::fabs(det) > 1e-12 && std::isfinite(m.tx) &&
           std::isfinite(m.ty);
}

}  // namespace

struct FrameDamage::State {
    std::unordered_map<const Layer*, Record> last, now;
    AffineTransform toDevice;
    Size pixelSize;
    bool whole = true;
    double time = 0;

    // Culling.
    cairo_surface_t* target = nullptr;
    std::vector<Rect> damaged;

    // What the layer draws of its own, in its coordinates: its bounds and the ink of its drawing
    // outside them. A moving layer's presentation copy is measured as it is drawn now; a layer at
    // rest draws as its model does.
    static Rect ownExtent(const Layer& model, const Layer& p, bool moving) {
        return p.bounds().standardized().unionWith(keptInkOfOwnDrawing(moving ? p : model));
    }

    // A mask's look but the mask layer's own changes (its sublayers' included) and whether any
    // of it animates; its device box in `*box`.
    uint64_t maskLook(const Layer& mask, const AffineTransform& ownerMatrix, bool* moving,
                      Rect* box, bool root = true) {
        std::shared_ptr<const Layer> p = mask.presentationLayer(time);
        if (mask.isAnimatingAt(time)) *moving = true;
        const AffineTransform m = p->transformToSuperlayer().concat(ownerMatrix);
        uint64_t h = mix(root ? 0 : mask.changeSerial(), p->isHidden());
        if (!usable(m)) return h;
        *box = box->unionWith(m.apply(ownExtent(mask, *p, false)));
        for (const LayerPtr& sub : mask.sublayers())
            h = mix(h, maskLook(*sub, m, moving, box, false));
        return h;
    }

    // Where the layer changed since `o`, its record of the last frame, when only parts of what it
    // draws itself changed (see Record::part).
    std::optional<Rect> changedPart(const Layer& model, const Layer& p, const Record& r,
                                    const Record& o, bool castsShadow) const {
        if (castsShadow || r.maskMoving || o.maskMoving || !(r.matrix == o.matrix) ||
            r.opacity != o.opacity || r.parent != o.parent || r.index != o.index ||
            r.inner != o.inner || r.mask != o.mask)
            return std::nullopt;
        std::optional<Rect> own = model.changedPartSince(o.serial);
        if (!own) return std::nullopt;
        if (model.hasAnimations()) {
            if (!o.presented) return std::nullopt;
            std::optional<Rect> animated = model.animatedPartBetween(*o.presented, p);
            if (!animated) return std::nullopt;
            own = own->unionWith(*animated);
        }
        Rect device = own->isEmpty() ? Rect() : r.matrix.apply(*own).inset(-kMargin, -kMargin);
        if (r.mask && r.maskSerial != o.maskSerial) {
            std::optional<Rect> masked = r.mask->changedPartSince(o.maskSerial);
            if (!masked) return std::nullopt;
            if (!masked->isEmpty())
                device = device.unionWith(r.maskMatrix.apply(*masked).inset(-kMargin, -kMargin));
        }
        return device.intersection(r.box.unionWith(o.box));
    }

    // What a subtree draws: the box of all of it, a summary of its records, and whether any of
    // it animates.
    struct Subtree {
        Rect reach;
        uint64_t summary = 0;
        bool moving = false;
    };

    // Records the layer and its sublayers.
    Subtree walk(const Layer& model, const AffineTransform& parentMatrix, const Rect& clip,
                 double opacity, const Layer* parent, size_t index) {
        std::shared_ptr<const Layer> presented = model.presentationLayer(time);
        const Layer& p = *presented;
        opacity *= std::clamp(p.opacity(), 0.0, 1.0);
        if (p.isHidden() || opacity <= 0) return {};
        const AffineTransform m = p.transformToSuperlayer().concat(parentMatrix);
        if (!usable(m)) return {};

        Record r;
        r.matrix = m;
        r.serial = model.changeSerial();
        r.opacity = opacity;
        r.parent = parent;
        r.index = index;
        r.moving = model.isAnimatingAt(time);

        Rect own = m.apply(ownExtent(model, p, r.moving)).inset(-kMargin, -kMargin);
        Rect inner = clip;
        if (p.masksToBounds())
            inner = inner.intersection(m.apply(p.bounds()).inset(-kMargin, -kMargin));
        if (const LayerPtr& mask = p.mask()) {
            Rect maskBox;
            r.inner = maskLook(*mask, m, &r.maskMoving, &maskBox);
            r.moving = r.moving || r.maskMoving;
            r.mask = mask.get();
            r.maskSerial = mask->changeSerial();
            r.maskMatrix = mask->presentationLayer(time)->transformToSuperlayer().concat(m);
            maskBox = maskBox.inset(-kMargin, -kMargin);
            own = own.intersection(maskBox);
            inner = inner.intersection(maskBox);
        }

        Subtree subs;
        for (size_t i = 0; i < model.sublayers().size(); ++i) {
            const Subtree sub = walk(*model.sublayers()[i], m, inner, opacity, &model, i);
            subs.reach = subs.reach.unionWith(sub.reach);
            subs.summary = mix(subs.summary, sub.summary);
            subs.moving = subs.moving || sub.moving;
        }
        const bool castsShadow =
            p.shadowOpacity() > 0 && p.shadowColor().a > 0 && !p.masksToBounds();
        if (castsShadow) {
            // Made from the whole drawing, sublayers included: it changes with any of them.
            const Rect drawn = own.unionWith(subs.reach);
            const Size offset = m.apply(p.shadowOffset());
            const Size unit = m.apply(Size{1, 0});
            const double blur =
                3 * std::max(0.0, p.shadowRadius()) * std::hypot(unit.width, unit.height) + kMargin;
            own = own.unionWith(drawn.offset(offset.width, offset.height).inset(-blur, -blur));
            r.inner = mix(r.inner, subs.summary);
            r.moving = r.moving || subs.moving;
        }
        r.box = own.intersection(clip);
        r.reach = r.box.unionWith(subs.reach);
        if (model.hasAnimations()) r.presented = presented;
        if (auto old = last.find(&model); old != last.end() && !r.sameLook(old->second))
            r.part = changedPart(model, p, r, old->second, castsShadow);

        Subtree result{r.reach, mix(subs.summary, summary(r)), r.moving || subs.moving};
        now[&model] = r;
        return result;
    }

    static uint64_t summary(const Record& r) {
        uint64_t h = mix(r.serial, r.inner);
        for (double v : {r.matrix.a, r.matrix.b, r.matrix.c, r.matrix.d, r.matrix.tx,
                         r.matrix.ty, r.opacity})
            h = mix(h, std::hash<double>()(v));
        return mix(h, r.index);
    }
};

FrameDamage::FrameDamage() : state_(std::make_unique<State>()) {}
FrameDamage::~FrameDamage() = default;

void FrameDamage::invalidate() {
    state_->whole = true;
}

std::vector<Rect> FrameDamage::update(const std::vector<LayerPtr>& roots,
                                      const AffineTransform& toDevice, Size pixelSize,
                                      double time) {
    State& s = *state_;
    s.time = time;
    s.now.clear();
    const Rect frame(0, 0, pixelSize.width, pixelSize.height);
    for (size_t i = 0; i < roots.size(); ++i) s.walk(*roots[i], toDevice, frame, 1, nullptr, i);

    std::vector<Rect> boxes;
    if (s.whole || !(toDevice == s.toDevice) || !(pixelSize == s.pixelSize)) {
        boxes.push_back(frame);
    } else {
        for (const auto& [layer, r] : s.now) {
            auto old = s.last.find(layer);
            if (old == s.last.end()) {
                boxes.push_back(r.box);
            } else if (!r.sameLook(old->second)) {
                if (r.part) {
                    if (!r.part->isEmpty()) boxes.push_back(*r.part);
                } else {
                    boxes.push_back(r.box);
                    boxes.push_back(old->second.box);
                }
            }
        }
        for (const auto& [layer, r] : s.last)
            if (!s.now.count(layer)) boxes.push_back(r.box);
    }
    s.last.swap(s.now);
    s.now.clear();
    s.whole = false;
    s.toDevice = toDevice;
    s.pixelSize = pixelSize;

    // Whole pixels within the frame; boxes that overlap (or nearly) are merged.
    std::vector<Rect> merged;
    for (Rect b : boxes) {
        b = b.intersection(frame).integral();
        if (b.isEmpty()) continue;
        bool joined = true;
        while (joined) {
            joined = false;
            for (auto it = merged.begin(); it != merged.end(); ++it) {
                const Rect both = it->unionWith(b);
                const double area = both.width() * both.height();
                if (area <= 1.25 * (it->width() * it->height() + b.width() * b.height())) {
                    b = both;
                    merged.erase(it);
                    joined = true;
                    break;
                }
            }
        }
        merged.push_back(b);
    }
    return merged;
}

// ---- Culling ----

thread_local const FrameDamage::State* FrameDamage::cullState_ = nullptr;

FrameDamage::Culling::Culling(const FrameDamage& damage, cairo_surface_t* target,
                              std::vector<Rect> damaged) {
    damage.state_->target = target;
    damage.state_->damaged = std::move(damaged);
    cullState_ = damage.state_.get();
}

FrameDamage::Culling::~Culling() {
    cullState_ = nullptr;
}

bool FrameDamage::outsideDamage(cairo_t* cr, const Layer& model) {
    const State* s = cullState_;
    if (!s || cairo_get_target(cr) != s->target) return false;
    auto it = s->last.find(&model);
    if (it == s->last.end()) return false;
    cairo_matrix_t cm;
    cairo_get_matrix(cr, &cm);
    const AffineTransform& m = it->second.matrix;
    constexpr double e = 1e-6;
    if (std::fabs(cm.xx - m.a) > e || std::fabs(cm.yx - m.b) > e || std::fabs(cm.xy - m.c) > e ||
        std::fabs(cm.yy - m.d) > e || std::fabs(cm.x0 - m.tx) > e || std::fabs(cm.y0 - m.ty) > e)
        return false;
    for (const Rect& d : s->damaged)
        if (d.intersects(it->second.reach)) return false;
    return true;
}

}  // namespace kit
