/*
 * Buttons keep one map per kind of value, keyed by control state. Setters store or erase an entry
 * and request a redraw, and getters resolve the current state through lookup's fallback order.
 * layoutContent places the image and title inside a rectangle; imageRect, titleRect and draw all
 * call it, so what is drawn matches what those methods report.
 */
#include "kit/ui/button.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/context.h"
#include "kit/graphics/text.h"

namespace kit {

namespace {

// Title colour of System buttons that have no colour set for any matching state; while highlighted
// it is used at 0.3 alpha.
constexpr Color kSystemTint = Color::rgba(0, 122.0 / 255, 1);

// A value replaces the entry for exactly this state; nullopt erases it, so lookups for that state
// fall back to the other entries.
template <class T>
void store(std::map<ControlState, T>& values, ControlState state, std::optional<T> value) {
    if (value) {
        values[state] = std::move(*value);
    } else {
        values.erase(state);
    }
}

// Draws the image with a colour laid over its opaque parts.
void drawTinted(cairo_t* cr, const Image& image, const Rect& rect, const Color& tint) {
    cairo_save(cr);
    // The image is rendered into a temporary group. ATOP then paints the tint only where the group
    // already has alpha, so transparent parts of the image stay transparent.
    cairo_push_group(cr);
    image.drawInRect(cr, rect);
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    tint.setSource(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    // Within the picture's device pixels only: a group painted without a clip has no bound that a
    // recording of the drawing (a shadow's, an ink probe's) can measure.
    clipToDeviceBoxOf(cr, rect);
    // save/restore undoes the clip and operator, so the caller's context is unchanged afterwards.
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

Button::Button(MakeKey key, ButtonType type, const Rect& frame)
    : Control(key, frame), type_(type) {}

Button::~Button() = default;

template <class T>
std::optional<T> Button::lookup(const std::map<ControlState, T>& values, ControlState state) {
    // Example: state Highlighted|Selected with entries only for Selected and Normal. The exact key
    // misses, Disabled is not part of the state, Highlighted is part of it but has no entry, so
    // Selected's value is returned.
    auto it = values.find(state);
    if (it != values.end()) return it->second;
    for (ControlState part :
         {ControlState::Disabled, ControlState::Highlighted, ControlState::Selected}) {
        if (!hasState(state, part)) continue;
        it = values.find(part);
        if (it != values.end()) return it->second;
    }
    it = values.find(ControlState::Normal);
    if (it != values.end()) return it->second;
    return std::nullopt;
}

void Button::setImage(ImagePtr image, ControlState state) {
    // A null image becomes nullopt, so setting null erases the state's entry instead of storing a
    // null pointer.
    store(images_, state, image ? std::optional<ImagePtr>(std::move(image)) : std::nullopt);
    setNeedsDisplay();
}

ImagePtr Button::imageForState(ControlState state) const {
    return lookup(images_, state).value_or(nullptr);
}

void Button::setBackgroundImage(ImagePtr image, ControlState state) {
    store(backgroundImages_, state,
          image ? std::optional<ImagePtr>(std::move(image)) : std::nullopt);
    setNeedsDisplay();
}

ImagePtr Button::backgroundImageForState(ControlState state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    store(titles_, state, std::move(title));
    setNeedsDisplay();
}

std::optional<std::string> Button::titleForState(ControlState state) const {
    return lookup(titles_, state);
}

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
    store(titleColors_, state, color);
    setNeedsDisplay();
}

Color Button::titleColorForState(ControlState state) const {
    if (auto color = lookup(titleColors_, state)) return *color;
    // Used only when no matching state has a colour; disabled is checked before highlighted, so a
    // disabled and highlighted System title is grey.
    if (type_ == ButtonType::System) {
        if (hasState(state, ControlState::Disabled)) return Color::white(0.6);
        if (hasState(state, ControlState::Highlighted)) return kSystemTint.withAlpha(0.3);
        return kSystemTint;
    }
    return Color::white();
}

void Button::setTitleFont(const Font& font) {
    font_ = font;
    setNeedsDisplay();
}

void Button::setAdjustsImageWhenHighlighted(bool on) {
    adjustsWhenHighlighted_ = on;
    setNeedsDisplay();
}

void Button::setAdjustsImageWhenDisabled(bool on) {
    adjustsWhenDisabled_ = on;
    setNeedsDisplay();
}

// Shrinks uniformly and never enlarges, using the tighter of the two ratios; a zero available
// dimension means no limit. Example: a 40×20 image with 30×100 available gives scale 0.75 and
// 30×15.
Size Button::imageDrawSize(Size available) const {
    ImagePtr image = currentImage();
    if (!image) return {};
    Size size = image->size();
    if (size.width <= 0 || size.height <= 0) return {};
    double scale = 1;
    if (available.width > 0 && size.width > available.width) {
        scale = std::min(scale, available.width / size.width);
    }
    if (available.height > 0 && size.height > available.height) {
        scale = std::min(scale, available.height / size.height);
    }
    return {size.width * scale, size.height * scale};
}

void Button::layoutContent(const Rect& b, Rect& imageRect, Rect& titleRect) const {
    std::string title = currentTitle();
    Size titleSize = title.empty() ? Size{} : measureText(title, font_);
    // The title keeps its measured width; the image is offered only the width the title leaves.
    Size imageSize = imageDrawSize({std::max(0.0, b.width() - titleSize.width), b.height()});
    double total = imageSize.width + titleSize.width;
    // Image and title are centred as one group, each centred vertically on its own. Example:
    // bounds x 0, width 100, image 20, title 50 gives an image at x 15 and a title at x 35.
    double x = b.x() + (b.width() - total) / 2;
    imageRect = imageSize.width > 0 ? Rect(x, b.y() + (b.height() - imageSize.height) / 2,
                                           imageSize.width, imageSize.height)
                                    : Rect();
    titleRect = titleSize.width > 0
                    ? Rect(x + imageSize.width, b.y() + (b.height() - titleSize.height) / 2,
                           titleSize.width, titleSize.height)
                    : Rect();
}

Rect Button::imageRect() const {
    Rect image, title;
    layoutContent(bounds(), image, title);
    return image;
}

Rect Button::titleRect() const {
    Rect image, title;
    layoutContent(bounds(), image, title);
    return title;
}

// The proposed size is ignored; the image counts at its natural size, not the shrunk draw size.
Size Button::sizeThatFits(Size) const {
    Size content;
    if (ImagePtr image = currentImage()) content = image->size();
    std::string title = currentTitle();
    if (!title.empty()) {
        Size t = measureText(title, font_);
        content.width += t.width;
        content.height = std::max(content.height, t.height);
    }
    if (ImagePtr background = currentBackgroundImage()) {
        Size s = background->size();
        content.width = std::max(content.width, s.width);
        content.height = std::max(content.height, s.height);
    }
    return content;
}

void Button::draw(cairo_t* cr, const Rect& rect) {
    // The state is read once, so every lookup below resolves against the same state.
    const ControlState s = state();
    const bool highlighted = hasState(s, ControlState::Highlighted);
    const bool disabled = hasState(s, ControlState::Disabled);
    const Color darken = Color::black().withAlpha(0.3);
    const Color lighten = Color::white().withAlpha(0.4);

    if (ImagePtr background = currentBackgroundImage()) {
        // The background may come from the Normal fallback; it is darkened only when neither the
        // exact state nor Highlighted has its own background. The highlighted branch takes
        // precedence over the disabled one.
        bool ownHighlight = backgroundImages_.count(s) != 0 ||
                            backgroundImages_.count(ControlState::Highlighted) != 0;
        if (highlighted && adjustsWhenHighlighted_ && !ownHighlight) {
            drawTinted(cr, *background, rect, darken);
        } else if (disabled && adjustsWhenDisabled_ &&
                   backgroundImages_.count(ControlState::Disabled) == 0) {
            drawTinted(cr, *background, rect, lighten);
        } else {
            background->drawInRect(cr, rect);
        }
    }

    Rect imageR, titleR;
    layoutContent(rect, imageR, titleR);
    // An empty image rectangle means the image had no usable size, so nothing is drawn.
    if (ImagePtr image = currentImage(); image && !imageR.isEmpty()) {
        bool ownHighlight = images_.count(s) != 0 || images_.count(ControlState::Highlighted) != 0;
        if (highlighted && adjustsWhenHighlighted_ && !ownHighlight) {
            drawTinted(cr, *image, imageR, darken);
        } else if (disabled && adjustsWhenDisabled_ && images_.count(ControlState::Disabled) == 0) {
            drawTinted(cr, *image, imageR, lighten);
        } else {
            image->drawInRect(cr, imageR);
        }
    }
    if (!titleR.isEmpty()) {
        TextStyle style;
        style.font = font_;
        style.color = currentTitleColor();
        // The title is laid out on one line within its measured rectangle, with middle truncation
        // should it not fit.
        style.alignment = TextAlignment::Center;
        style.numberOfLines = 1;
        style.lineBreakMode = LineBreakMode::TruncateMiddle;
        drawText(cr, currentTitle(), titleR, style);
    }
}

}  // namespace kit
