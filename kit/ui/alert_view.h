// Alert views: a modal box in the middle of the key window with a title, a message and buttons,
// over a dimmed screen. A tap on a button tells the delegate (alertViewClickedButtonAtIndex) and
// then takes the alert away. Several alerts may be up at once, the last shown on top; each is held
// while it is up.
//
// Button indices: the cancel button (when there is one) is 0, the other buttons follow in the
// order given. With two buttons they stand side by side, the cancel button on the left; otherwise
// they are stacked, the cancel button last.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/view.h"

namespace kit {

class AlertView;
class Button;
class Label;
using AlertViewPtr = std::shared_ptr<AlertView>;

class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    // A button was tapped; the alert goes away afterwards.
    virtual void alertViewClickedButtonAtIndex(AlertView&, long /*buttonIndex*/) {}
    // The alert has gone (after a tap or dismissWithClickedButtonIndex).
    virtual void alertViewDidDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) {}
};

class AlertView : public View {
  public:
    static constexpr double kBoxWidth = 270;
    static constexpr double kButtonHeight = 44;

    static AlertViewPtr make(std::string title, std::string message,
                             const std::shared_ptr<AlertViewDelegate>& delegate,
                             std::optional<std::string> cancelButtonTitle,
                             std::vector<std::string> otherButtonTitles = {});
    AlertView(MakeKey key, std::string title, std::string message,
              const std::shared_ptr<AlertViewDelegate>& delegate,
              std::optional<std::string> cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<AlertViewDelegate>& d) { delegate_ = d; }

    // Answers the new button's index.
    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return long(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    // -1 when there is none.
    long cancelButtonIndex() const { return cancelIndex_; }
    long firstOtherButtonIndex() const;

    // Puts the alert up in the key window (it is listed as visible even without a window).
    void show();
    bool isVisible() const { return visible_; }
    // What a tap on a button does: tells the delegate, then dismisses.
    void clickButtonAtIndex(long index);
    // Takes the alert away without telling the delegate of a click.
    void dismissWithClickedButtonIndex(long index, bool animated);

    // The button shown for an index while the alert is up (null otherwise).
    std::shared_ptr<Button> buttonAtIndex(long index) const;
    // The box in the middle (null until shown).
    ViewPtr boxView() const { return box_; }

    // The alerts that are up, in the order they were shown.
    static std::vector<AlertViewPtr> visibleAlerts();
    // Takes every alert away without telling anyone (tests).
    static void dismissAll();

  private:
    void build(const Rect& area);

    std::string title_;
    std::string message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    long cancelIndex_ = -1;
    bool visible_ = false;
    ViewPtr box_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

}  // namespace kit
