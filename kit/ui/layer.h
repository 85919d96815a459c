// Layers: a tree of rectangles that the renderer draws with Cairo. Each layer has a model state
// (what its setters set, at once) and animations; its presentation state is the model with the
// animations applied at a given time. The renderer and snapshots draw presentation values;
// geometry questions (hit-testing) use the model.
//
// Geometry: `bounds` is the layer's own coordinate space; `anchorPoint` (in unit coordinates of
// the bounds) is the point that sits at `position` in the superlayer and about which `transform`
// turns and scales. `frame` is derived from these.
//
// Main thread only.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/make.h"
#include "kit/graphics/color.h"
#include "kit/graphics/geometry.h"
#include "kit/graphics/image.h"
#include "kit/ui/animation.h"
#include "kit/ui/layer_transform.h"

namespace kit {

class Timer;

class Layer;
using LayerPtr = std::shared_ptr<Layer>;

class Layer : public std::enable_shared_from_this<Layer> {
  public:
    // Draws the layer's own content in its coordinate space, above its background and contents
    // image and below its sublayers. `bounds` is the layer's (presentation) bounds.
    using DrawHandler = std::function<void(cairo_t* cr, const Rect& bounds)>;

    static LayerPtr make() { return kit::make<Layer>(); }
    explicit Layer(MakeKey) {}
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // ---- Geometry ----
    const Rect& bounds() const { return p_.bounds; }
    void setBounds(const Rect& bounds);
    Point position() const { return p_.position; }
    void setPosition(Point position);
    // Unit coordinates of the bounds; (0.5, 0.5) by default.
    Point anchorPoint() const { return p_.anchorPoint; }
    void setAnchorPoint(Point anchor);
    const LayerTransform& transform() const { return p_.transform; }
    void setTransform(const LayerTransform& transform);
    AffineTransform affineTransform() const { return p_.transform.affine(); }
    void setAffineTransform(const AffineTransform& t) {
        setTransform(LayerTransform::fromAffine(t));
    }
    // The bounding box of the transformed bounds in the superlayer. Setting it sets the position
    // and the bounds' size (for a layer without a transform the frame is then exactly this).
    Rect frame() const;
    void setFrame(const Rect& frame);

    // The map from this layer's coordinates to its superlayer's (model values).
    AffineTransform transformToSuperlayer() const;

    // ---- Appearance ----
    // Applied to the layer and its sublayers as one group.
    double opacity() const { return p_.opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return p_.hidden; }
    void setHidden(bool hidden);
    const Color& backgroundColor() const { return p_.backgroundColor; }
    void setBackgroundColor(const Color& color);
    // Rounds the background and border; with masksToBounds also clips contents and sublayers.
    double cornerRadius() const { return p_.cornerRadius; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return p_.masksToBounds; }
    void setMasksToBounds(bool on);
    double borderWidth() const { return p_.borderWidth; }
    void setBorderWidth(double width);
    const Color& borderColor() const { return p_.borderColor; }
    void setBorderColor(const Color& color);
    // A blurred copy of the layer's alpha under it; drawn when shadowOpacity > 0.
    const Color& shadowColor() const { return p_.shadowColor; }
    void setShadowColor(const Color& color);
    double shadowOpacity() const { return p_.shadowOpacity; }
    void setShadowOpacity(double opacity);
    Size shadowOffset() const { return p_.shadowOffset; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return p_.shadowRadius; }
    void setShadowRadius(double radius);
    // A picture stretched over the bounds.
    const ImagePtr& contents() const { return p_.contents; }
    void setContents(ImagePtr image);
    // A layer whose alpha masks this one, placed in this layer's coordinate space. It is not a
    // sublayer (its superlayer stays empty).
    const LayerPtr& mask() const { return p_.mask; }
    void setMask(LayerPtr mask);

    const DrawHandler& drawHandler() const { return p_.drawHandler; }
    void setDrawHandler(DrawHandler handler);
    // Where the draw handler's drawing is wholly opaque: a rectangle in the layer's coordinate
    // space, asked with the (presentation) bounds at each frame; empty when not known (no
    // handler, the default). The renderer skips what lies beneath it, so it must hold no pixel
    // the drawing leaves translucent. Setting it changes no pixel and asks for no frame.
    using OpaqueAreaHandler = std::function<Rect(const Rect& bounds)>;
    const OpaqueAreaHandler& opaqueAreaHandler() const { return p_.opaqueAreaHandler; }
    void setOpaqueAreaHandler(OpaqueAreaHandler handler);
    // Whether the layer and its sublayers, while none of them changes or animates, are drawn
    // from one bitmap made at the frame before (see render.h): for a still tree of several
    // pictures, texts or a shadow beside something that moves. Off by default. Setting it
    // changes no pixel and asks for no frame.
    bool shouldRasterize() const { return p_.shouldRasterize; }
    void setShouldRasterize(bool on);
    // Asks for a new frame: what the draw handler draws has changed.
    void setNeedsDisplay();
    // Asks for a new frame in which only `rect` (the layer's coordinates) of what the layer draws
    // itself has changed; a host that keeps its last frame draws only that part again.
    void setNeedsDisplayInRect(const Rect& rect);

    // ---- The tree ----
    const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
    LayerPtr superlayer() const { return superlayer_.lock(); }
    // Adds as the topmost sublayer (moving it from another superlayer).
    void addSublayer(const LayerPtr& layer);
    // Inserts at an index of the sublayers (clamped to the end).
    void insertSublayer(const LayerPtr& layer, size_t index);
    // Below or above a sibling; topmost when `sibling` is not a sublayer.
    void insertSublayerBelow(const LayerPtr& layer, const LayerPtr& sibling);
    void insertSublayerAbove(const LayerPtr& layer, const LayerPtr& sibling);
    void removeFromSuperlayer();
    // Whether this layer is `other` or lies beneath it in the tree.
    bool isDescendantOf(const Layer& other) const;

    // ---- Animations ----
    // Adds a copy of the animation under `key`, replacing (and stopping, unfinished) an animation
    // already under that key. An empty key replaces nothing and cannot be looked up.
    void addAnimation(const Animation& animation, const std::string& key = {});
    // The layer's running copy; null when there is none under the key.
    std::shared_ptr<const Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    bool hasAnimations() const { return !animations_.empty(); }
    // Whether one of this layer's own animations runs (or waits to begin) at `time`.
    bool isAnimatingAt(double time) const;

    // Whether any layer of the tree (masks included) has an animation that is running or waiting
    // to begin at `time`: while it does, frames change without model changes.
    static bool anythingAnimating(const Layer& root, double time);
    static bool anythingAnimating(const Layer& root);

    // ---- Values by key path ----
    // "position", "position.x", "position.y", "bounds", "bounds.size", "anchorPoint", "opacity",
    // "transform", "transform.rotation" (".z"), "transform.scale", "transform.scale.x",
    // "transform.scale.y", "transform.translation.x", "transform.translation.y",
    // "backgroundColor", "cornerRadius", "borderWidth", "borderColor", "shadowColor",
    // "shadowOpacity", "shadowOffset", "shadowRadius"; shape layers add their own.
    virtual std::optional<AnimValue> valueForKeyPath(const std::string& keyPath) const;
    // False when the key path is unknown or the value of the wrong kind.
    virtual bool setValueForKeyPath(const std::string& keyPath, const AnimValue& value);

    // ---- Presentation ----
    // A detached copy of this layer's properties with its animations applied at `time` (no
    // sublayers, no animations, no superlayer). The layer itself when it has no animations.
    std::shared_ptr<const Layer> presentationLayer(double time) const;
    std::shared_ptr<const Layer> presentationLayer() const;
    bool isPresentation() const { return presentation_; }

    // The content a subclass draws itself (a shape, a gradient), in the layer's coordinate space,
    // above the background, the contents image and the draw handler. Called by the renderer on
    // the presentation layer.
    virtual void drawContent(cairo_t* cr) const;
    // A rectangle (layer coordinates) holding all that drawContent draws, known without drawing
    // it; nullopt when only drawing it tells (the default).
    virtual std::optional<Rect> contentInkBound() const;
    // A rounded rectangle that drawContent paints wholly opaque, known without drawing it (the
    // renderer skips what lies beneath); nullopt when there is none (the default). It must hold
    // no pixel the drawing leaves translucent, at `pixelsPerUnit` device pixels a unit or more.
    struct RoundedArea {
        Rect rect;
        double cornerRadius = 0;
    };
    virtual std::optional<RoundedArea> opaqueContentArea(double pixelsPerUnit) const;

    // ---- Frame requests ----
    // Called once whenever the first model change after the last takeNeedsDisplay() happens (a
    // property, the tree, an animation added or removed), so a host can schedule a frame.
    static void setNeedsDisplayHandler(std::function<void()> handler);
    // Whether anything changed since the last call; clears the flag.
    static bool takeNeedsDisplay();
    // Changes with every model change of this layer (its properties, setNeedsDisplay, its
    // sublayers' list, its animations); unique among all layers.
    uint64_t changeSerial() const { return changeSerial_; }

    // ---- Changed parts (for hosts that draw only what changed, see kit/ui/damage.h) ----
    // Both answer a part of what the layer draws itself (its coordinates; sublayers apart), or
    // nullopt when that may be all of it.
    //
    // Where the model changes made since the layer's change serial was `serial` may have changed
    // its drawing: empty when there were none; a part when each of them was a change of a part
    // (setNeedsDisplayInRect, a painting's new stroke); nullopt otherwise.
    std::optional<Rect> changedPartSince(uint64_t serial) const;
    // Where `now` may draw differently from `before`, two presentations of this layer (the model)
    // with no model change between them, by the values its animations animate.
    std::optional<Rect> animatedPartBetween(const Layer& before, const Layer& now) const;

  protected:
    struct Properties {
        Rect bounds;
        Point position;
        Point anchorPoint{0.5, 0.5};
        LayerTransform transform;
        double opacity = 1;
        bool hidden = false;
        Color backgroundColor = Color::clear();
        double cornerRadius = 0;
        bool masksToBounds = false;
        bool shouldRasterize = false;
        double borderWidth = 0;
        Color borderColor = Color::black();
        Color shadowColor = Color::black();
        double shadowOpacity = 0;
        Size shadowOffset{0, -3};
        double shadowRadius = 3;
        ImagePtr contents;
        LayerPtr mask;
        DrawHandler drawHandler;
        OpaqueAreaHandler opaqueAreaHandler;
    };

    // A new layer of the same class with the same properties, for presentation.
    virtual LayerPtr makePresentationCopy() const;
    // Copies the base properties into a presentation copy.
    void copyPropertiesTo(Layer& copy) const {
        copy.p_ = p_;
        copy.presentation_ = true;
    }
    // Every model change goes through here.
    void changed() const;
    // A model change of a part of what the layer draws itself (its coordinates).
    void changedPart(const Rect& rect) const;
    // On a presentation copy: where it draws differently from `before`, a presentation of the same
    // layer with no model change between them, through the value at `keyPath` alone: empty when
    // the values are equal; nullopt when the change may redraw all of it. Subclasses answer for
    // their own key paths.
    virtual std::optional<Rect> partRedrawnBy(const std::string& keyPath, const Layer& before) const;

    Properties p_;

  private:
    struct RunningAnimation {
        std::string key;
        std::shared_ptr<Animation> animation;
        std::shared_ptr<Timer> startTimer = nullptr;
        std::shared_ptr<Timer> endTimer = nullptr;
    };

    // A change of a part and the change serial it came with.
    struct PartChange {
        uint64_t serial;
        Rect rect;
    };
    static void requestFrame();
    void insertAt(const LayerPtr& layer, size_t index);
    void removeSublayer(const Layer* layer);
    void animationEnded(const std::shared_ptr<Animation>& animation);
    void stopRunning(RunningAnimation& running);
    static void reportStart(const std::shared_ptr<Animation>& animation);
    static void reportStop(const std::shared_ptr<Animation>& animation, bool finished);

    std::vector<LayerPtr> sublayers_;
    std::weak_ptr<Layer> superlayer_;
    std::vector<RunningAnimation> animations_;
    bool presentation_ = false;
    mutable uint64_t changeSerial_ = nextChangeSerial();
    // The serial of the last change that was not of a part, and the changes of parts since (the
    // oldest are merged into their successors beyond a few).
    mutable uint64_t wholeChangeSerial_ = changeSerial_;
    mutable std::vector<PartChange> partChanges_;
    static uint64_t nextChangeSerial();
};

}  // namespace kit
