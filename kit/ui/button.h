// Buttons: a control that shows a background image, an image and a title, each chosen by the
// control state.
//
// Each value is set per state (normal, highlighted, selected, disabled, or a combination). The
// value shown for the current state is the one set for exactly that state; failing that, the one
// for its disabled, else highlighted, else selected part; failing that, the normal one.
//
// Drawing, in the bounds: the background image stretched over them; then the image (at its own
// size, shrunk to fit) and the title side by side, centred as a group. An image without its own
// highlighted picture is drawn darker while highlighted (adjustsImageWhenHighlighted), and
// lighter while disabled (adjustsImageWhenDisabled).
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/graphics/font.h"
#include "kit/graphics/image.h"
#include "kit/ui/control.h"

namespace kit {

enum class ButtonType {
    Custom,  // white title, nothing drawn beyond what is set
    System,  // tinted (blue) title
};

class Button;
using ButtonPtr = std::shared_ptr<Button>;

class Button : public Control {
  public:
    static ButtonPtr make(ButtonType type = ButtonType::Custom, const Rect& frame = {}) {
        return kit::make<Button>(type, frame);
    }
    explicit Button(MakeKey key, ButtonType type = ButtonType::Custom, const Rect& frame = {});
    Button(MakeKey key, const Rect& frame) : Button(key, ButtonType::Custom, frame) {}
    ~Button() override;

    ButtonType buttonType() const { return type_; }

    // ---- Per-state values (null / nullopt clears the state's value) ----
    void setImage(ImagePtr image, ControlState state = ControlState::Normal);
    ImagePtr imageForState(ControlState state) const;
    void setBackgroundImage(ImagePtr image, ControlState state = ControlState::Normal);
    ImagePtr backgroundImageForState(ControlState state) const;
    void setTitle(std::optional<std::string> title, ControlState state = ControlState::Normal);
    std::optional<std::string> titleForState(ControlState state) const;
    void setTitleColor(std::optional<Color> color, ControlState state = ControlState::Normal);
    Color titleColorForState(ControlState state) const;

    // What the current state shows.
    ImagePtr currentImage() const { return imageForState(state()); }
    ImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }
    std::string currentTitle() const { return titleForState(state()).value_or(""); }
    Color currentTitleColor() const { return titleColorForState(state()); }

    // The title's font (system font of 15 points by default).
    const Font& titleFont() const { return font_; }
    void setTitleFont(const Font& font);

    bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool on);
    bool adjustsImageWhenDisabled() const { return adjustsWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool on);

    // Where the image and the title are drawn, in the bounds (empty rectangles for none).
    Rect imageRect() const;
    Rect titleRect() const;

    // The background image's size, or the image and title side by side, whichever is larger.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }

    void draw(cairo_t* cr, const Rect& rect) override;

  private:
    template <class T>
    static std::optional<T> lookup(const std::map<ControlState, T>& values, ControlState state);
    void layoutContent(const Rect& bounds, Rect& imageRect, Rect& titleRect) const;
    Size imageDrawSize(Size available) const;

    ButtonType type_;
    std::map<ControlState, ImagePtr> images_;
    std::map<ControlState, ImagePtr> backgroundImages_;
    std::map<ControlState, std::string> titles_;
    std::map<ControlState, Color> titleColors_;
    Font font_ = Font::systemFont(15);
    bool adjustsWhenHighlighted_ = true;
    bool adjustsWhenDisabled_ = true;
};

}  // namespace kit
