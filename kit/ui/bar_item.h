// Bar button items: what a navigation bar or a toolbar shows at one place. An item shows its
// custom view when it has one; otherwise the bar makes a button with the item's image or title
// that calls the item's action.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/graphics/image.h"
#include "kit/ui/view.h"

namespace kit {

class BarButtonItem;
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem { FlexibleSpace, FixedSpace };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
  public:
    using Action = std::function<void(BarButtonItem&)>;

    static BarButtonItemPtr withCustomView(ViewPtr view) {
        auto item = kit::make<BarButtonItem>();
        item->setCustomView(std::move(view));
        return item;
    }
    static BarButtonItemPtr withTitle(std::string title, Action action = {});
    static BarButtonItemPtr withImage(ImagePtr image, Action action = {});
    // Spacing items of toolbars: a flexible space takes a share of the room left, a fixed space
    // its width.
    static BarButtonItemPtr withSystemItem(BarButtonSystemItem item, double width = 0);

    explicit BarButtonItem(MakeKey) {}
    virtual ~BarButtonItem() = default;

    const ViewPtr& customView() const { return customView_; }
    void setCustomView(ViewPtr view);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style) { style_ = style; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // The width of a fixed space (0 for others: their natural width).
    double width() const { return width_; }
    void setWidth(double width);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    bool isFlexibleSpace() const { return flexible_; }
    bool isSpace() const { return space_; }

    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    // Calls the action (what a tap on the bar's button does).
    void performAction();

    // The bar showing the item listens here for changes (one listener at a time).
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void changed() {
        if (changed_) changed_();
    }

    ViewPtr customView_;
    std::string title_;
    ImagePtr image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    bool enabled_ = true;
    double width_ = 0;
    int tag_ = 0;
    bool flexible_ = false;
    bool space_ = false;
    Action action_;
    std::function<void()> changed_;
};

}  // namespace kit
