// Pull-to-refresh controls of a scroll view: a header above the content that the player pulls down
// and lets go to refresh, and a footer below the content that starts by itself when the list is
// scrolled to its end. Each shows a state label with a title per state; the action runs when the
// control starts refreshing, and the owner ends the refreshing when its work is done.
//
// States: Idle, Pulling (the header is pulled far enough: letting go starts it), Refreshing, and
// NoMoreData (the footer only: it shows so and no longer starts until reset).
//
// A control is given to its scroll view (ScrollView::setRefreshHeader / setRefreshFooter), which
// places it and tells it of offsets and drags. While the header refreshes, the scroll view's top
// inset grows by the header's height, so that it stays in view; the footer adds its height to the
// bottom inset for as long as it is attached, so that the list can be scrolled to show it.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/label.h"
#include "kit/ui/view.h"

namespace kit {

class ScrollView;

enum class RefreshState { Idle, Pulling, Refreshing, NoMoreData };

class RefreshControl : public View {
  public:
    using Action = std::function<void()>;

    ~RefreshControl() override;

    RefreshState state() const { return state_; }
    bool isRefreshing() const { return state_ == RefreshState::Refreshing; }
    // Starts refreshing and runs the action (nothing while refreshing or out of data).
    void beginRefreshing();
    // Back to Idle from Refreshing.
    virtual void endRefreshing();

    // Runs when the control starts refreshing.
    void setRefreshingAction(Action action) { action_ = std::move(action); }

    // The label that shows the state's title.
    const LabelPtr& stateLabel() const { return stateLabel_; }
    // A state without a title of its own shows the control's default for it.
    void setTitle(const std::string& title, RefreshState state);
    std::string titleForState(RefreshState state) const;

    // The scroll view it is attached to.
    std::shared_ptr<ScrollView> scrollView() const { return scrollView_.lock(); }

    // ---- From the scroll view ----
    virtual void attachToScrollView(ScrollView& scrollView);
    virtual void detachFromScrollView(ScrollView& scrollView);
    // Sets its frame for the scroll view's content and insets.
    virtual void placeInScrollView(ScrollView& scrollView) = 0;
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewContentOffsetDidChange(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&) {}

    void layoutSubviews() override;

  protected:
    RefreshControl(MakeKey key, const Rect& frame,
                   std::map<RefreshState, std::string> defaultTitles);
    // Changes the state and the label; a change to Refreshing runs the action afterwards.
    virtual void setState(RefreshState state);
    // What a change of state does to the scroll view (before the action runs).
    virtual void stateDidChange(RefreshState /*old*/, RefreshState /*now*/) {}

  private:
    RefreshState state_ = RefreshState::Idle;
    Action action_;
    LabelPtr stateLabel_;
    std::map<RefreshState, std::string> titles_;
    std::map<RefreshState, std::string> defaultTitles_;
    std::weak_ptr<ScrollView> scrollView_;
};

// The header: pulled down beyond its height while dragging it turns to Pulling; letting go then
// starts it. Under the state label a second label tells when it last ended refreshing.
class RefreshHeader : public RefreshControl {
  public:
    static constexpr double kHeight = 54;

    static std::shared_ptr<RefreshHeader> make(Action action = {});
    explicit RefreshHeader(MakeKey key, Action action = {});

    // "最后更新：HH:mm", or "最后更新：无记录" before the first refresh has ended.
    const LabelPtr& lastUpdatedTimeLabel() const { return lastUpdatedTimeLabel_; }
    // The wall time (seconds since 1970) the last refresh ended; none before.
    std::optional<double> lastUpdatedTime() const { return lastUpdated_; }

    void endRefreshing() override;

    void attachToScrollView(ScrollView& scrollView) override;
    void placeInScrollView(ScrollView& scrollView) override;
    void scrollViewContentOffsetDidChange(ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ScrollView& scrollView) override;
    void detachFromScrollView(ScrollView& scrollView) override;
    void layoutSubviews() override;

  protected:
    void stateDidChange(RefreshState old, RefreshState now) override;

  private:
    void showLastUpdated();

    LabelPtr lastUpdatedTimeLabel_;
    std::optional<double> lastUpdated_;
    double insetAdded_ = 0;  // the scroll view's top inset while refreshing
};

// The automatic footer: placed right below the content, it starts by itself once a drag (or the
// glide after it) brings it wholly into view with the content moved up from its start, once per
// drag. Under no content it is hidden and does not start. A change of its height keeps the bottom
// inset equal to it.
class RefreshFooter : public RefreshControl {
  public:
    static constexpr double kHeight = 44;

    static std::shared_ptr<RefreshFooter> make(Action action = {});
    explicit RefreshFooter(MakeKey key, Action action = {});

    // Ends refreshing in NoMoreData: it no longer starts by itself.
    void endRefreshingWithNoMoreData();
    // From NoMoreData back to Idle.
    void resetNoMoreData();

    void placeInScrollView(ScrollView& scrollView) override;
    void detachFromScrollView(ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ScrollView& scrollView) override;
    void scrollViewContentOffsetDidChange(ScrollView& scrollView) override;

  private:
    double insetAdded_ = 0;       // what it added to the bottom inset
    bool startedInDrag_ = false;  // started during the current drag or its glide
};

}  // namespace kit
