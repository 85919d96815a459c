#include "kit/ui/window.h"

#include "kit/ui/application.h"
#include "kit/ui/render.h"
#include "kit/ui/screen.h"

namespace kit {

WindowPtr Window::make() {
    return make(Screen::main().bounds());
}

WindowPtr Window::make(const Rect& frame) {
    return kit::make<Window>(frame);
}

Window::Window(MakeKey key, const Rect& frame) : View(key, frame) {
    // Not shown until made visible (the application is told only about shown windows).
    layer()->setHidden(true);
}

Window::~Window() = default;

void Window::setRootView(const ViewPtr& view) {
    ViewPtr old = rootView_.lock();
    if (old == view) return;
    if (old && old->superview().get() == this) old->removeFromSuperview();
    rootView_ = view;
    if (!view) return;
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    insertSubview(view, 0);
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    Application::shared().makeKey(sharedAs<Window>());
}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow().get() == this;
}

void Window::setWindowLevel(double level) {
    windowLevel_ = level;
}

ResponderPtr Window::nextResponder() const {
    if (ResponderPtr controller = viewController()) return controller;
    return Application::sharedPtr();
}

ImagePtr Window::render(double scale) const {
    return renderImage(scale);
}

}  // namespace kit
