/*
 * Builds the views of navigation bars and toolbars from their items and places them. Items report
 * each change through a single change handler, and a bar hooks into it with a weak pointer to
 * itself. On each change the bar rebuilds: it removes the views it showed, makes buttons or takes
 * custom views for the current items, adds them as subviews and lays them out at once. BarBase
 * paints the shared background and hairline and turns items into tinted buttons. A tint change
 * rebuilds every button, because the colour is fixed into each button when it is made.
 */
#include "kit/ui/navigation_bar.h"

#include <algorithm>

#include "kit/graphics/text.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/screen.h"

namespace kit {

namespace {

// BarBase's default tint for text buttons.
constexpr Color kSystemTint = Color::rgba(0, 122.0 / 255, 1);

}  // namespace

// ---------------------------------------------------------------------------------------------
// NavigationItem

void NavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    // Calls the bar's change handler, if any, which rebuilds the bar.
    changed();
}

void NavigationItem::setTitleView(ViewPtr view) {
    titleView_ = std::move(view);
    changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool) {
    left_ = std::move(item);
    changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool) {
    right_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBackButton_ = hides;
    changed();
}

// ---------------------------------------------------------------------------------------------
// BarBase

BarBase::BarBase(MakeKey key, const Rect& frame) : View(key, frame), tint_(kSystemTint) {}

void BarBase::setTranslucent(bool translucent) {
    translucent_ = translucent;
    setNeedsDisplay();
}

void BarBase::setBackgroundImage(ImagePtr image) {
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}

void BarBase::setBarTintColor(std::optional<Color> color) {
    barTint_ = color;
    setNeedsDisplay();
}

void BarBase::setTintColor(const Color& color) {
    tint_ = color;
    // The tint is copied into each button when it is made, so a repaint alone would keep old
    // colours; bars rebuild instead.
    appearanceChanged();
}

void BarBase::setBackgroundExtension(double points) {
    extension_ = points;
    setNeedsDisplay();
}

void BarBase::draw(cairo_t* cr, const Rect& b) {
    // Grows upward by the extension and keeps the bottom edge. Example: y 0, height 44 and
    // extension 20 give y −20, height 64.
    Rect area(b.x(), b.y() - extension_, b.width(), b.height() + extension_);
    if (backgroundImage_) {
        backgroundImage_->drawInRect(cr, area);
        // An image replaces both the fill and the hairline.
        return;
    }
    Color fill = barTint_.value_or(Color::white(0.97));
    // Translucency only lowers the alpha of the default grey; an explicit bar tint is painted as
    // given.
    if (translucent_ && !barTint_) fill = fill.withAlpha(0.94);
    fill.setSource(cr);
    cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
    cairo_fill(cr);
    // The hairline between the bar and the content.
    double line = 1.0 / std::max(1.0, Screen::main().scale());
    Color::black().withAlpha(0.3).setSource(cr);
    // The hairline lies inside the bar's bounds, not in the extension: at the top for toolbars and
    // at the bottom for navigation bars.
    double y = topLine_ ? b.minY() : b.maxY() - line;
    cairo_rectangle(cr, b.x(), y, b.width(), line);
    cairo_fill(cr);
}

std::shared_ptr<Button> BarBase::makeItemButton(const BarButtonItemPtr& item) {
    auto button = Button::make(ButtonType::Custom);
    if (item->image()) button->setImage(item->image());
    if (!item->title().empty()) {
        button->setTitle(item->title());
        button->setTitleColor(tint_);
        button->setTitleColor(tint_.withAlpha(0.3), ControlState::Highlighted);
        button->setTitleColor(Color::white(0.6), ControlState::Disabled);
        button->setTitleFont(item->style() == BarButtonItemStyle::Done ? Font::boldSystemFont(17)
                                                                       : Font::systemFont(17));
    }
    button->setEnabled(item->isEnabled());
    Size size = button->sizeThatFits({});
    // At least the item's width and 30 points high. Example: a fit of 50×20 with item width 0
    // gives 50×30.
    button->setFrame(Rect(0, 0, std::max(item->width(), size.width), std::max(30.0, size.height)));
    // The button holds only a weak pointer, so it does not keep the item alive; once the item is
    // gone a tap does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    button->addTarget(ControlEvent::TouchUpInside, [weak](Control&, ControlEvent) {
        if (auto i = weak.lock()) i->performAction();
    });
    return button;
}

// ---------------------------------------------------------------------------------------------
// NavigationBar

NavigationBar::NavigationBar(MakeKey key, const Rect& frame) : BarBase(key, frame) {}

NavigationBar::~NavigationBar() {
    // Clears the item's handler so the item holds no closure for this bar.
    if (top_) top_->setChangeHandler(nullptr);
}

void NavigationBar::setTitleTextAttributes(const TitleTextAttributes& attributes) {
    titleAttributes_ = attributes;
    rebuild();
}

void NavigationBar::setItems(NavigationItemPtr top, NavigationItemPtr back) {
    // Only an item that is being replaced loses its handler; the same item simply gets a new
    // handler below.
    if (top_ && top_ != top) top_->setChangeHandler(nullptr);
    top_ = std::move(top);
    back_ = std::move(back);
    if (top_) {
        // The bar holds top_, which holds the handler, so a strong capture here would form a
        // cycle.
        std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(self());
        top_->setChangeHandler([weak] {
            if (auto bar = weak.lock()) bar->rebuild();
        });
    }
    rebuild();
}

void NavigationBar::removeShown() {
    for (ViewPtr* v : {&leftView_, &rightView_, &titleShown_}) {
        // A custom view may have been moved into another view; only views still in this bar are
        // removed, but the pointers are reset either way, while titleLabel_ and backButton_ stay
        // for reuse.
        if (*v && (*v)->superview().get() == this) (*v)->removeFromSuperview();
        v->reset();
    }
}

void NavigationBar::rebuild() {
    removeShown();
    if (!top_) return;
    // Left: the item's own, else the back button.
    if (const auto& left = top_->leftBarButtonItem()) {
        // A custom view takes precedence over a generated button.
        leftView_ = left->customView() ? left->customView() : makeItemButton(left);
    } else if (back_ && !top_->hidesBackButton()) {
        if (!backButton_) {
            backButton_ = Button::make(ButtonType::Custom);
            std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(self());
            backButton_->addTarget(ControlEvent::TouchUpInside, [weak](Control&, ControlEvent) {
                auto bar = weak.lock();
                if (!bar || !bar->backAction_) return;
                // The action is copied before the call, so the function being run stays alive even
                // if it replaces backAction_.
                auto action = bar->backAction_;
                action();
            });
        }
        std::string title = back_->title().empty() ? "返回" : back_->title();
        backButton_->setTitle("\u2039 " + title);
        backButton_->setTitleColor(tint_);
        backButton_->setTitleColor(tint_.withAlpha(0.3), ControlState::Highlighted);
        backButton_->setTitleFont(Font::systemFont(17));
        Size size = backButton_->sizeThatFits({});
        // Width is capped at 120 points and height fixed at 30.
        backButton_->setFrame(Rect(0, 0, std::min(size.width, 120.0), 30));
        leftView_ = backButton_;
    }
    if (const auto& right = top_->rightBarButtonItem()) {
        rightView_ = right->customView() ? right->customView() : makeItemButton(right);
    }
    if (top_->titleView()) {
        titleShown_ = top_->titleView();
    } else if (!top_->title().empty()) {
        if (!titleLabel_) titleLabel_ = Label::make();
        titleLabel_->setText(top_->title());
        titleLabel_->setFont(titleAttributes_.font.value_or(Font::boldSystemFont(17)));
        titleLabel_->setTextColor(titleAttributes_.foregroundColor.value_or(Color::black()));
        titleLabel_->setTextAlignment(TextAlignment::Center);
        // Sizes the label to its text; layoutSubviews may narrow it later.
        titleLabel_->sizeToFit();
        titleShown_ = titleLabel_;
    }
    // The title is added first so the items lie above it if they overlap.
    for (const ViewPtr& v : {titleShown_, leftView_, rightView_}) {
        if (v) addSubview(v);
    }
    // New views start at origin 0,0 and are placed at once.
    layoutSubviews();
}

void NavigationBar::layoutSubviews() {
    BarBase::layoutSubviews();
    Rect b = bounds();
    double leftEnd = 0, rightStart = b.width();
    if (leftView_) {
        Rect f = leftView_->frame();
        double margin = leftView_ == backButton_ ? 8 : kItemMargin;
        leftView_->setFrame(Rect(margin, (b.height() - f.height()) / 2, f.width(), f.height()));
        leftEnd = margin + f.width();
    }
    if (rightView_) {
        Rect f = rightView_->frame();
        double x = b.width() - kItemMargin - f.width();
        rightView_->setFrame(Rect(x, (b.height() - f.height()) / 2, f.width(), f.height()));
        rightStart = x;
    }
    if (titleShown_) {
        Rect f = titleShown_->frame();
        // Keeps 8 points of room on each side. Example: bar width 375, leftEnd 76, rightStart 319
        // and a 250-point label give room 227, width 227 and centred x 74, which is pushed to 84.
        double room = rightStart - leftEnd - 16;
        double width = f.width();
        // Only the generated label is narrowed; a custom title view keeps its width.
        if (titleShown_ == titleLabel_) width = std::min(width, std::max(0.0, room));
        double x = (b.width() - width) / 2;
        // Keep clear of the items.
        if (x < leftEnd + 8) x = leftEnd + 8;
        // When the title cannot fit on both sides, the left edge takes precedence.
        if (x + width > rightStart - 8) x = std::max(leftEnd + 8, rightStart - 8 - width);
        titleShown_->setFrame(Rect(x, (b.height() - f.height()) / 2, width, f.height()));
    }
}

// ---------------------------------------------------------------------------------------------
// Toolbar

Toolbar::Toolbar(MakeKey key, const Rect& frame) : BarBase(key, frame) {
    // Toolbars draw their hairline at the top.
    topLine_ = true;
}

Toolbar::~Toolbar() {
    for (auto& item : items_) item->setChangeHandler(nullptr);
}

void Toolbar::setItems(std::vector<BarButtonItemPtr> items, bool) {
    for (auto& item : items_) item->setChangeHandler(nullptr);
    items_ = std::move(items);
    // Null items are dropped, so layout can use every entry of items_ without a check.
    std::erase(items_, nullptr);
    std::weak_ptr<Toolbar> weak = std::static_pointer_cast<Toolbar>(self());
    for (auto& item : items_) {
        item->setChangeHandler([weak] {
            if (auto bar = weak.lock()) bar->rebuild();
        });
    }
    rebuild();
}

void Toolbar::rebuild() {
    for (auto& v : itemViews_) {
        if (v && v->superview().get() == this) v->removeFromSuperview();
    }
    itemViews_.clear();
    for (auto& item : items_) {
        ViewPtr view;
        if (!item->isSpace()) view = item->customView() ? item->customView() : makeItemButton(item);
        if (view) addSubview(view);
        // Spaces get a null entry, so itemViews_ stays index for index with items_.
        itemViews_.push_back(view);
    }
    layoutSubviews();
}

void Toolbar::layoutSubviews() {
    BarBase::layoutSubviews();
    Rect b = bounds();
    double fixed = 0;
    int flexible = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isFlexibleSpace()) {
            ++flexible;
        } else if (itemViews_[i]) {
            // Fixed widths come from the views, or from the item's width for a space with no view.
            fixed += itemViews_[i]->frame().width();
        } else {
            fixed += items_[i]->width();
        }
    }
    size_t gaps = items_.empty() ? 0 : items_.size() - 1;
    double room = b.width() - 2 * kItemMargin - fixed - double(gaps) * 8;
    // Flexible spaces share what is left after margins, fixed widths and 8-point gaps. Example:
    // width 320 with items 40, flexible, 60 gives room 320−24−100−16 = 180, placing the buttons at
    // 12 and 248. With no flexible space the items are packed from the left.
    double share = flexible > 0 ? std::max(0.0, room) / flexible : 0;
    double x = kItemMargin;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isFlexibleSpace()) {
            x += share + 8;
            continue;
        }
        if (const ViewPtr& v = itemViews_[i]) {
            Rect f = v->frame();
            v->setFrame(Rect(x, (b.height() - f.height()) / 2, f.width(), f.height()));
            x += f.width() + 8;
        } else {
            x += items_[i]->width() + 8;
        }
    }
}

}  // namespace kit
