/*
 * Factories build each item with kit::make and set its fields directly; setters store a value and
 * then call the change handler so the bar showing the item can refresh. performAction does nothing
 * when the item is disabled or has no action.
 */
#include "kit/ui/bar_item.h"

namespace kit {

BarButtonItemPtr BarButtonItem::withTitle(std::string title, Action action) {
    auto item = kit::make<BarButtonItem>();
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    return item;
}

BarButtonItemPtr BarButtonItem::withImage(ImagePtr image, Action action) {
    auto item = kit::make<BarButtonItem>();
    item->image_ = std::move(image);
    item->action_ = std::move(action);
    return item;
}

BarButtonItemPtr BarButtonItem::withSystemItem(BarButtonSystemItem system, double width) {
    auto item = kit::make<BarButtonItem>();
    item->space_ = true;
    item->flexible_ = system == BarButtonSystemItem::FlexibleSpace;
    item->width_ = width;
    return item;
}

void BarButtonItem::setCustomView(ViewPtr view) {
    customView_ = std::move(view);
    changed();
}

void BarButtonItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void BarButtonItem::setImage(ImagePtr image) {
    image_ = std::move(image);
    changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void BarButtonItem::setWidth(double width) {
    width_ = width;
    changed();
}

void BarButtonItem::performAction() {
    if (!enabled_ || !action_) return;
    // The action may drop the bar's last reference to the item or replace action_ through
    // setAction; keepAlive and the local copy keep both the item and the running callable alive
    // until the call returns.
    auto keepAlive = shared_from_this();
    Action action = action_;
    action(*this);
}

}  // namespace kit
