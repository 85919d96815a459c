// Navigation bars, navigation items and toolbars.
//
// A navigation item is what one screen puts into the bar: a title (or a title view in its place)
// and left and right bar button items; a screen deeper than the first gets a back button at the
// left (titled with the title of the item below, or "返回") unless it has a left item of its own
// or hides the back button. The bar shows the item of
// the screen on top and follows changes to it.
//
// A bar is kHeight points high; its background (an image stretched over it, else the bar tint,
// else a light grey) also covers `backgroundExtension` points above it, where the status bar
// lies. A translucent bar lets the screen's content run under it; an opaque one pushes the
// content below it (the navigation controller does that).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/color.h"
#include "kit/graphics/font.h"
#include "kit/graphics/image.h"
#include "kit/ui/bar_item.h"
#include "kit/ui/view.h"

namespace kit {

class NavigationItem;
class NavigationBar;
class Toolbar;
class Button;
class Label;
using NavigationItemPtr = std::shared_ptr<NavigationItem>;
using NavigationBarPtr = std::shared_ptr<NavigationBar>;
using ToolbarPtr = std::shared_ptr<Toolbar>;

// How bars draw title text: unset values keep the defaults (bold system font of 17 points,
// black).
struct TitleTextAttributes {
    std::optional<Color> foregroundColor;
    std::optional<Font> font;
};

class NavigationItem : public std::enable_shared_from_this<NavigationItem> {
  public:
    explicit NavigationItem(MakeKey) {}
    NavigationItem(MakeKey, std::string title) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // Shown in the middle of the bar in place of the title text.
    const ViewPtr& titleView() const { return titleView_; }
    void setTitleView(ViewPtr view);
    const BarButtonItemPtr& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const BarButtonItemPtr& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // The bar showing the item listens here (one listener at a time).
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void changed() {
        if (changed_) changed_();
    }

    std::string title_;
    ViewPtr titleView_;
    BarButtonItemPtr left_;
    BarButtonItemPtr right_;
    bool hidesBackButton_ = false;
    std::function<void()> changed_;
};

// The common look of navigation bars and toolbars.
class BarBase : public View {
  public:
    static constexpr double kHeight = 44;

    explicit BarBase(MakeKey key, const Rect& frame = {});

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    const ImagePtr& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(ImagePtr image);
    const std::optional<Color>& barTintColor() const { return barTint_; }
    void setBarTintColor(std::optional<Color> color);
    // The colour of text buttons (system blue by default).
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& color);

    // Points above the bar that its background also covers.
    double backgroundExtension() const { return extension_; }
    void setBackgroundExtension(double points);

    void draw(cairo_t* cr, const Rect& rect) override;

  protected:
    // A button for an item without a custom view.
    std::shared_ptr<Button> makeItemButton(const BarButtonItemPtr& item);
    // Called when the look changes; bars rebuild their buttons.
    virtual void appearanceChanged() {}

    bool translucent_ = true;
    ImagePtr backgroundImage_;
    std::optional<Color> barTint_;
    Color tint_;
    double extension_ = 0;
    bool topLine_ = false;  // toolbars draw their hairline on top
};

class NavigationBar : public BarBase {
  public:
    static constexpr double kItemMargin = 16;

    explicit NavigationBar(MakeKey key, const Rect& frame = {});
    ~NavigationBar() override;

    const TitleTextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(const TitleTextAttributes& attributes);

    // The item shown and the one below it (which gives a back button).
    NavigationItemPtr topItem() const { return top_; }
    NavigationItemPtr backItem() const { return back_; }
    void setItems(NavigationItemPtr top, NavigationItemPtr back);

    // What the default back button does (the navigation controller pops).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    // The views shown now (null for none).
    ViewPtr leftView() const { return leftView_; }
    ViewPtr rightView() const { return rightView_; }
    ViewPtr titleView() const { return titleShown_; }
    // The default back button when it is shown.
    std::shared_ptr<Button> backButton() const { return backButton_; }

    void layoutSubviews() override;

  private:
    void rebuild();
    void appearanceChanged() override { rebuild(); }
    void removeShown();

    TitleTextAttributes titleAttributes_;
    NavigationItemPtr top_;
    NavigationItemPtr back_;
    std::function<void()> backAction_;
    ViewPtr leftView_;
    ViewPtr rightView_;
    ViewPtr titleShown_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
};

class Toolbar : public BarBase {
  public:
    static constexpr double kItemMargin = 12;

    explicit Toolbar(MakeKey key, const Rect& frame = {});
    ~Toolbar() override;

    const std::vector<BarButtonItemPtr>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    // The view shown for each item (null for spaces), in order.
    const std::vector<ViewPtr>& itemViews() const { return itemViews_; }

    void layoutSubviews() override;

  private:
    void rebuild();
    void appearanceChanged() override { rebuild(); }

    std::vector<BarButtonItemPtr> items_;
    std::vector<ViewPtr> itemViews_;
};

}  // namespace kit
