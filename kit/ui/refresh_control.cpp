/*
 * Runs the refresh controls' states and what they do to the scroll view. Every state change goes
 * through setState: it updates the label, lets the subclass adjust the scroll view through
 * stateDidChange, then runs the action when entering Refreshing. The header follows offsets during
 * a drag, turns Pulling once pulled its height past the top inset, and starts when the drag ends.
 * While it refreshes it adds its height to the top inset and takes it back afterwards. The footer
 * keeps its height in the bottom inset while attached and starts itself when a drag or glide
 * brings it wholly into view.
 */
#include "kit/ui/refresh_control.h"

#include <algorithm>

#include "kit/foundation/clock.h"
#include "kit/foundation/date_text.h"
#include "kit/ui/scroll_view.h"

namespace kit {

namespace {

constexpr double kLabelFontSize = 14;
constexpr double kTimeFontSize = 12;

// Both labels share this look; only the font size differs (14 for the state, 12 for the time).
LabelPtr makeStateLabel(double fontSize) {
    LabelPtr label = Label::make();
    label->setFont(Font::boldSystemFont(fontSize));
    label->setTextColor(Color::white(0.35));
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    return label;
}

}  // namespace

// ---- RefreshControl ----

RefreshControl::RefreshControl(MakeKey key, const Rect& frame,
                               std::map<RefreshState, std::string> defaultTitles)
    : View(key, frame),
      stateLabel_(makeStateLabel(kLabelFontSize)),
      defaultTitles_(std::move(defaultTitles)) {
    setBackgroundColor(Color::clear());
    stateLabel_->setText(titleForState(state_));
}

RefreshControl::~RefreshControl() = default;

void RefreshControl::beginRefreshing() {
    // Entering Refreshing again would run the action twice; a footer out of data stays so until
    // resetNoMoreData.
    if (state_ == RefreshState::Refreshing || state_ == RefreshState::NoMoreData) return;
    setState(RefreshState::Refreshing);
}

void RefreshControl::endRefreshing() {
    if (state_ == RefreshState::Refreshing) setState(RefreshState::Idle);
}

void RefreshControl::setTitle(const std::string& title, RefreshState state) {
    titles_[state] = title;
    if (state == state_) stateLabel_->setText(title);
}

// A title set with setTitle wins over the built-in one; a state with neither shows an empty label.
std::string RefreshControl::titleForState(RefreshState state) const {
    if (auto it = titles_.find(state); it != titles_.end()) return it->second;
    if (auto it = defaultTitles_.find(state); it != defaultTitles_.end()) return it->second;
    return {};
}

void RefreshControl::setState(RefreshState state) {
    if (state == state_) return;
    // Held so that the control outlives the steps below even if stateDidChange or the action drops
    // the last other reference to it.
    auto keepAlive = shared_from_this();
    const RefreshState old = state_;
    state_ = state;
    stateLabel_->setText(titleForState(state));
    stateDidChange(old, state);
    if (state == RefreshState::Refreshing && action_) {
        Action action = action_;  // the action may replace itself
        action();
    }
}

void RefreshControl::attachToScrollView(ScrollView& scrollView) {
    scrollView_ = std::static_pointer_cast<ScrollView>(scrollView.shared_from_this());
    if (!stateLabel_->superview()) addSubview(stateLabel_);
    placeInScrollView(scrollView);
}

void RefreshControl::detachFromScrollView(ScrollView&) {
    scrollView_.reset();
    removeFromSuperview();
}

void RefreshControl::layoutSubviews() {
    View::layoutSubviews();
    stateLabel_->setFrame(bounds());
}

// ---- RefreshHeader ----

std::shared_ptr<RefreshHeader> RefreshHeader::make(Action action) {
    return kit::make<RefreshHeader>(std::move(action));
}

RefreshHeader::RefreshHeader(MakeKey key, Action action)
    : RefreshControl(key, Rect(0, -kHeight, 0, kHeight),
                     {{RefreshState::Idle, "下拉刷新"},
                      {RefreshState::Pulling, "松开刷新"},
                      {RefreshState::Refreshing, "刷新中…"}}),
      lastUpdatedTimeLabel_(makeStateLabel(kTimeFontSize)) {
    setRefreshingAction(std::move(action));
    showLastUpdated();
}

void RefreshHeader::attachToScrollView(ScrollView& scrollView) {
    if (!lastUpdatedTimeLabel_->superview()) addSubview(lastUpdatedTimeLabel_);
    RefreshControl::attachToScrollView(scrollView);
}

void RefreshHeader::showLastUpdated() {
    lastUpdatedTimeLabel_->setText(lastUpdated_ ? "最后更新：" + formatDate(*lastUpdated_, "HH:mm")
                                                : "最后更新：无记录");
}

void RefreshHeader::layoutSubviews() {
    View::layoutSubviews();
    const Rect b = bounds();
    if (lastUpdatedTimeLabel_->isHidden()) {
        stateLabel()->setFrame(b);
    } else {
        // The state label takes the top half plus 4 points and the time label the bottom half
        // minus 4: at the 54-point height they are 31 and 23 tall, overlapping between 27 and 31.
        stateLabel()->setFrame(Rect(0, 0, b.width(), b.height() / 2 + 4));
        lastUpdatedTimeLabel_->setFrame(Rect(0, b.height() / 2, b.width(), b.height() / 2 - 4));
    }
}

void RefreshHeader::placeInScrollView(ScrollView& scrollView) {
    setFrame(Rect(0, -frame().height(), scrollView.bounds().width(), frame().height()));
}

void RefreshHeader::detachFromScrollView(ScrollView& scrollView) {
    // Gives back the inset added while refreshing, so the scroll view is left as it was before
    // attaching.
    if (insetAdded_ != 0) {
        EdgeInsets inset = scrollView.contentInset();
        inset.top -= insetAdded_;
        insetAdded_ = 0;
        scrollView.setContentInset(inset);
    }
    RefreshControl::detachFromScrollView(scrollView);
}

void RefreshHeader::scrollViewContentOffsetDidChange(ScrollView& scrollView) {
    if (state() == RefreshState::Refreshing || !scrollView.isDragging()) return;
    // How far the content is pulled down beyond its resting place.
    const double pulled = -(scrollView.contentOffset().y + scrollView.contentInset().top);
    // With a top inset of 0, an offset y of -60 gives pulled 60, at least 54, so the header turns
    // Pulling; back at -40 it returns to Idle.
    setState(pulled >= frame().height() ? RefreshState::Pulling : RefreshState::Idle);
}

void RefreshHeader::scrollViewDidEndDragging(ScrollView&) {
    if (state() == RefreshState::Pulling) beginRefreshing();
}

void RefreshHeader::endRefreshing() {
    if (state() != RefreshState::Refreshing) return;
    // Stamped before the base class leaves Refreshing, so the label already shows the new time
    // when the header is back to Idle.
    lastUpdated_ = Clock::current().wallNow();
    showLastUpdated();
    RefreshControl::endRefreshing();
}

void RefreshHeader::stateDidChange(RefreshState old, RefreshState now) {
    auto scroll = scrollView();
    if (!scroll) return;
    if (now == RefreshState::Refreshing) {
        // The header stays in view: the allowed range starts above it.
        EdgeInsets inset = scroll->contentInset();
        // Remembered so the same amount is taken off later, even if the header's height changes
        // meanwhile.
        insetAdded_ = frame().height();
        inset.top += insetAdded_;
        scroll->setContentInset(inset);
        // A larger offset means the header is not fully in view, so it scrolls to the new top to
        // show it; during a drag the finger keeps control.
        if (!scroll->isDragging() && scroll->contentOffset().y > -inset.top) {
            scroll->setContentOffset({scroll->contentOffset().x, -inset.top}, true);
        }
    } else if (old == RefreshState::Refreshing) {
        EdgeInsets inset = scroll->contentInset();
        inset.top -= insetAdded_;
        insetAdded_ = 0;
        scroll->setContentInset(inset);
        // Once the inset shrinks, an offset above the new top would leave a gap where the header
        // was; it scrolls back unless the user is dragging.
        if (!scroll->isDragging() && scroll->contentOffset().y < -inset.top) {
            scroll->setContentOffset({scroll->contentOffset().x, -inset.top}, true);
        }
    }
}

// ---- RefreshFooter ----

std::shared_ptr<RefreshFooter> RefreshFooter::make(Action action) {
    return kit::make<RefreshFooter>(std::move(action));
}

RefreshFooter::RefreshFooter(MakeKey key, Action action)
    : RefreshControl(key, Rect(0, 0, 0, kHeight),
                     {{RefreshState::Idle, "上拉加载更多"},
                      {RefreshState::Pulling, "上拉加载更多"},
                      {RefreshState::Refreshing, "加载中…"},
                      {RefreshState::NoMoreData, "没有更多内容了"}}) {
    setRefreshingAction(std::move(action));
}

void RefreshFooter::endRefreshingWithNoMoreData() {
    setState(RefreshState::NoMoreData);
}

void RefreshFooter::resetNoMoreData() {
    if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

void RefreshFooter::placeInScrollView(ScrollView& scrollView) {
    const double height = frame().height();
    // Its top sits at the content's bottom edge, so it follows the content as that grows.
    setFrame(Rect(0, scrollView.contentSize().height, scrollView.bounds().width(), height));
    // Under no content there is nothing to load more of.
    setHidden(scrollView.contentSize().height <= 0);
    // Only the difference is applied to the bottom inset: going from 44 to 60 adds 16, and placing
    // it again at the same height changes nothing.
    if (height != insetAdded_) {
        EdgeInsets inset = scrollView.contentInset();
        inset.bottom += height - insetAdded_;
        insetAdded_ = height;
        scrollView.setContentInset(inset);
    }
}

void RefreshFooter::detachFromScrollView(ScrollView& scrollView) {
    EdgeInsets inset = scrollView.contentInset();
    inset.bottom -= insetAdded_;
    insetAdded_ = 0;
    scrollView.setContentInset(inset);
    RefreshControl::detachFromScrollView(scrollView);
}

void RefreshFooter::scrollViewWillBeginDragging(ScrollView&) {
    startedInDrag_ = false;
}

void RefreshFooter::scrollViewContentOffsetDidChange(ScrollView& scrollView) {
    if (state() != RefreshState::Idle || startedInDrag_ || isHidden()) return;
    if (!scrollView.isDragging() && !scrollView.isDecelerating()) return;
    const Point offset = scrollView.contentOffset();
    // The visible bottom (offset plus height) must reach the footer's bottom, with half a point of
    // slack for rounding. The offset must also be past the minimum, so a list whose footer is in
    // view at rest starts only once the content is moved up.
    const bool wholeInView = offset.y + scrollView.bounds().height() >= frame().maxY() - 0.5;
    const bool movedUp = offset.y > scrollView.minimumContentOffset().y;
    if (wholeInView && movedUp) {
        // Set first so later offset changes of the same drag or glide don't start it again, even
        // if the refresh ends quickly.
        startedInDrag_ = true;
        beginRefreshing();
    }
}

}  // namespace kit
