/*
 * Builds toasts on demand. showToast fits a white label, sizes a dark box around it from a
 * ToastLook, centres it on the key window, adds it to the app delegate's window and schedules a
 * one-shot timer that hands the box to the shared instance's hideAndRemove. The low toast scales
 * its sizes to the screen against a 320×568 reference.
 */
#include "app/PromptViewCreator.h"

#include "app/AppDelegate.h"
#include "kit/foundation/runloop.h"
#include "kit/foundation/shared_instance.h"
#include "kit/graphics/color.h"
#include "kit/ui/application.h"
#include "kit/ui/label.h"
#include "kit/ui/screen.h"
#include "kit/ui/view.h"
#include "kit/ui/window.h"

namespace {

// The box: white level 0.22 at opacity 0.92.
constexpr kit::Color kBoxColor = kit::Color::white(0.22, 0.92);

// The reference screen on which the low toast's scaled and unscaled sizes coincide.
constexpr double kReferenceWidth = 320;
constexpr double kReferenceHeight = 568;

struct ToastLook {
    kit::Size fittingBound;
    // From the label's fitted size to the box's size.
    kit::Size (*boxSize)(kit::Size fitted, kit::Size screen);
    double cornerRadius;
    bool clips;
    double offsetY;
    double shownFor;
};

kit::Size standardBox(kit::Size fitted, kit::Size) {
    return {fitted.width + 35, fitted.height + 15};
}

// A label fitting 100×20 on a 375×667 screen gets a box of (110·375/320)×(25·667/568) ≈
// 128.9×29.4; on the reference screen it is just 110×25.
kit::Size lowBox(kit::Size fitted, kit::Size screen) {
    return {(fitted.width + 10) * screen.width / kReferenceWidth,
            (fitted.height + 5) * screen.height / kReferenceHeight};
}

void showToast(const std::string& message, const ToastLook& look) {
    if (message.empty()) return;

    auto box = kit::View::make();
    box->setBackgroundColor(kBoxColor);

    auto label = kit::Label::make();
    label->setBackgroundColor(kit::Color::clear());
    label->setNumberOfLines(0);
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setTextColor(kit::Color::white());
    label->setText(message);

    // The label is fitted first because the box is sized from it, and the label then fills the
    // whole box, so the centred text sits inside the padding.
    const kit::Size fitted = label->sizeThatFits(look.fittingBound);
    const kit::Size screen = kit::Screen::main().bounds().size;
    box->setFrame({{0, 0}, look.boxSize(fitted, screen)});
    label->setFrame(box->bounds());
    box->addSubview(label);

    box->layer()->setCornerRadius(look.cornerRadius);
    if (look.clips) box->setClipsToBounds(true);

    // The screen's centre is used when there is no key window; the offset is added afterwards, so
    // the low toast sits 130 points below whichever centre was chosen.
    kit::Point center = kit::Screen::main().bounds().center();
    if (auto key = kit::Application::shared().keyWindow()) center = key->center();
    center.y += look.offsetY;
    box->setCenter(center);

    auto appDelegate = AppDelegate::current();
    kit::WindowPtr window = appDelegate ? appDelegate->window() : nullptr;
    // Without an app delegate or window the box is never attached, yet the timer below is still
    // scheduled.
    if (window) window->addSubview(box);

    // The closure keeps the box alive until the timer fires.
    kit::Timer::schedule(look.shownFor, false, [box](kit::Timer& timer) {
        PromptViewCreator::sharedInstance()->hideAndRemove(timer, box);
    });
}

}  // namespace

std::shared_ptr<PromptViewCreator> PromptViewCreator::sharedInstance() {
    // No state of its own: the toasts it shows live in the key window.
    static constexpr kit::SharedInstance<PromptViewCreator> shared{
        [] { return std::make_shared<PromptViewCreator>(); },
        &kit::SharedInstance<PromptViewCreator>::keep};
    return shared.get();
}

void PromptViewCreator::showPromptViewWithMessage(const std::string& message) {
    showLittlePromptViewWithMessage(message);
}

void PromptViewCreator::showLittlePromptViewWithMessage(const std::string& message) {
    showToast(message, ToastLook{{220, 60}, &standardBox, 4, true, 0, kStandardShownFor});
}

void PromptViewCreator::showLittleLittlePromptViewWithMessage(const std::string& message) {
    const kit::Size screen = kit::Screen::main().bounds().size;
    // The fitting bound is scaled as well: 220×60 becomes about 257.8×70.5 on a 375×667 screen.
    const kit::Size bound{220 * screen.width / kReferenceWidth,
                          60 * screen.height / kReferenceHeight};
    showToast(message, ToastLook{bound, &lowBox, 2, false, kLowOffset, kLowShownFor});
}

void PromptViewCreator::hideAndRemove(kit::Timer&, const std::shared_ptr<kit::View>& box) {
    if (!box) return;
    // Fades alpha to 0 over kFadeDuration with no delay; the box leaves its window only in the
    // completion, whether or not the animation finished.
    kit::View::animate(
        kFadeDuration, 0, kit::AnimationOptions::None, kit::AnimationCurve::EaseOut,
        [box] {
            box->setHidden(false);
            box->setAlpha(0);
        },
        [box](bool) {
            box->removeFromSuperview();
            box->setHidden(true);
        });
}
