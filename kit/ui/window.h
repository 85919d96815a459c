// Windows: the root views of the screen. A window holds its content (the root view controller's
// view, or a root view set directly) at the bottom of its subviews; views added to the window
// afterwards (presented screens, toasts) lie above it. The application hit-tests its visible
// windows topmost first (by level, then by the order they were shown).
//
// A new window is hidden; makeKeyAndVisible shows it and makes it the key window.
#pragma once

#include <memory>

#include "kit/ui/view.h"

namespace kit {

class ViewController;
class Window;
using WindowPtr = std::shared_ptr<Window>;

class Window : public View {
  public:
    // A window of the given frame (default: the main screen's bounds).
    static WindowPtr make();
    static WindowPtr make(const Rect& frame);
    Window(MakeKey key, const Rect& frame);
    ~Window() override;

    // The controller whose view is the window's content. Defined with the view controllers
    // (kit/ui/view_controller.cpp): it sets the controller's view as the root view.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    const std::shared_ptr<ViewController>& rootViewController() const {
        return rootViewController_;
    }

    // The content view: the bottom-most subview, sized to the window's bounds (replacing the old
    // one, which is removed).
    void setRootView(const ViewPtr& view);
    ViewPtr rootView() const { return rootView_.lock(); }

    // Shows the window and makes it the key window.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // Higher levels lie above lower ones (0 normal).
    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double level);

    // The next responder of a window is the application.
    ResponderPtr nextResponder() const override;

    // A picture of the window at the screen's scale (presentation values).
    ImagePtr render(double scale = 0) const;

  protected:
    std::shared_ptr<ViewController> rootViewController_;

  private:
    friend class Application;
    std::weak_ptr<View> rootView_;
    double windowLevel_ = 0;
};

}  // namespace kit
