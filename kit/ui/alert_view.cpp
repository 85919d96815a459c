#include "kit/ui/alert_view.h"

#include <algorithm>

#include "kit/ui/application.h"
#include "kit/ui/button.h"
#include "kit/ui/label.h"
#include "kit/ui/screen.h"
#include "kit/ui/window.h"

namespace kit {

namespace {

constexpr Color kTint = Color::rgba(0, 122.0 / 255, 1);
constexpr double kFadeDuration = 0.2;

std::vector<AlertViewPtr>& shown() {
    static std::vector<AlertViewPtr> alerts;
    return alerts;
}

}  // namespace

AlertViewPtr AlertView::make(std::string title, std::string message,
                             const std::shared_ptr<AlertViewDelegate>& delegate,
                             std::optional<std::string> cancelButtonTitle,
                             std::vector<std::string> otherButtonTitles) {
    return kit::make<AlertView>(std::move(title), std::move(message), delegate,
                                std::move(cancelButtonTitle), std::move(otherButtonTitles));
}

AlertView::AlertView(MakeKey key, std::string title, std::string message,
                     const std::shared_ptr<AlertViewDelegate>& delegate,
                     std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : View(key, Screen::main().bounds()),
      title_(std::move(title)),
      message_(std::move(message)),
      delegate_(delegate) {
    if (cancelButtonTitle) {
        cancelIndex_ = 0;
        buttonTitles_.push_back(std::move(*cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles) buttonTitles_.push_back(std::move(t));
    setBackgroundColor(Color::black().withAlpha(0.4));
}

AlertView::~AlertView() = default;

long AlertView::addButtonWithTitle(std::string title) {
    buttonTitles_.push_back(std::move(title));
    return long(buttonTitles_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= long(buttonTitles_.size())) return {};
    return buttonTitles_[size_t(index)];
}

long AlertView::firstOtherButtonIndex() const {
    long first = cancelIndex_ == 0 ? 1 : 0;
    return first < long(buttonTitles_.size()) ? first : -1;
}

std::shared_ptr<Button> AlertView::buttonAtIndex(long index) const {
    if (index < 0 || index >= long(buttons_.size())) return nullptr;
    return buttons_[size_t(index)];
}

std::vector<AlertViewPtr> AlertView::visibleAlerts() {
    return shown();
}

void AlertView::dismissAll() {
    auto alerts = std::move(shown());
    shown().clear();
    for (auto& alert : alerts) {
        alert->visible_ = false;
        alert->removeFromSuperview();
    }
}

void AlertView::build(const Rect& area) {
    removeAllSubviews();
    buttons_.clear();
    const double inner = kBoxWidth - 32;
    auto box = View::make();
    box->setBackgroundColor(Color::white(0.97));
    box->layer()->setCornerRadius(7);
    box->setClipsToBounds(true);

    double y = 20;
    auto addText = [&](const std::string& text, const Font& font) {
        if (text.empty()) return;
        auto label = Label::make();
        label->setText(text);
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setTextAlignment(TextAlignment::Center);
        Size size = label->sizeThatFits({inner, 0});
        label->setFrame(Rect(16, y, inner, size.height));
        box->addSubview(label);
        y += size.height + 4;
    };
    addText(title_, Font::boldSystemFont(17));
    addText(message_, Font::systemFont(14));
    y += 16;

    // Buttons: side by side for two, else stacked with the cancel button last.
    std::vector<long> order;
    for (long i = 0; i < long(buttonTitles_.size()); ++i) {
        if (i != cancelIndex_) order.push_back(i);
    }
    const bool sideBySide = buttonTitles_.size() == 2;
    if (cancelIndex_ >= 0) {
        if (sideBySide) {
            order.insert(order.begin(), cancelIndex_);
        } else {
            order.push_back(cancelIndex_);
        }
    }
    buttons_.resize(buttonTitles_.size());
    const double line = 1.0 / std::max(1.0, Screen::main().scale());
    const Color lineColor = Color::white(0.8);
    for (size_t n = 0; n < order.size(); ++n) {
        long index = order[n];
        Rect frame = sideBySide ? Rect(n * kBoxWidth / 2, y, kBoxWidth / 2, kButtonHeight)
                                : Rect(0, y + n * kButtonHeight, kBoxWidth, kButtonHeight);
        auto button = Button::make(ButtonType::Custom, frame);
        button->setTitle(buttonTitles_[size_t(index)]);
        button->setTitleColor(kTint);
        button->setTitleColor(kTint.withAlpha(0.3), ControlState::Highlighted);
        button->setTitleFont(index == cancelIndex_ ? Font::boldSystemFont(17)
                                                   : Font::systemFont(17));
        std::weak_ptr<AlertView> weak = std::static_pointer_cast<AlertView>(self());
        button->addTarget(ControlEvent::TouchUpInside, [weak, index](Control&, ControlEvent) {
            if (auto alert = weak.lock()) alert->clickButtonAtIndex(index);
        });
        box->addSubview(button);
        buttons_[size_t(index)] = button;
        auto separator = View::make(Rect(frame.x(), frame.y(), frame.width(), line));
        separator->setBackgroundColor(lineColor);
        separator->setUserInteractionEnabled(false);
        box->addSubview(separator);
        if (sideBySide && n == 1) {
            auto divider = View::make(Rect(frame.x(), frame.y(), line, frame.height()));
            divider->setBackgroundColor(lineColor);
            divider->setUserInteractionEnabled(false);
            box->addSubview(divider);
        }
    }
    double height =
        y + (order.empty() ? 0 : (sideBySide ? 1.0 : double(order.size())) * kButtonHeight);
    box->setFrame(Rect(area.midX() - kBoxWidth / 2, area.midY() - height / 2, kBoxWidth, height));
    addSubview(box);
    box_ = box;
}

void AlertView::show() {
    if (visible_) return;
    auto me = std::static_pointer_cast<AlertView>(self());
    visible_ = true;
    shown().push_back(me);
    auto window = Application::shared().keyWindow();
    Rect area = window ? window->bounds() : Screen::main().bounds();
    View::performWithoutAnimation([&] {
        setFrame(area);
        setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        build(Rect({0, 0}, area.size));
        setAlpha(0);
        if (window) window->addSubview(me);
    });
    View::animate(kFadeDuration, [&] { setAlpha(1); });
}

void AlertView::clickButtonAtIndex(long index) {
    if (!visible_) return;
    auto keepAlive = self();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(long index, bool animated) {
    if (!visible_) return;
    auto me = std::static_pointer_cast<AlertView>(self());
    visible_ = false;
    std::erase(shown(), me);
    auto finish = [me, index] {
        if (!me->visible_) me->removeFromSuperview();
        if (auto d = me->delegate()) d->alertViewDidDismissWithButtonIndex(*me, index);
    };
    if (animated && window()) {
        View::animate(
            kFadeDuration, [&] { setAlpha(0); }, [finish](bool) { finish(); });
    } else {
        finish();
    }
}

}  // namespace kit
