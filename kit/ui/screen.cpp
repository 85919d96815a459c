/*
 * Holds the single process-wide Screen, whose size, scale and idiom the host sets through
 * configure. Its snapshot renders the application's windows into an offscreen image and wraps that
 * image in a plain view.
 */
#include "kit/ui/screen.h"

#include "kit/foundation/clock.h"
#include "kit/graphics/context.h"
#include "kit/foundation/shared_instance.h"
#include "kit/ui/application.h"
#include "kit/ui/view.h"

namespace kit {

namespace {
// One screen, as configured by the host; tests configure it again rather than start it over.
constinit SharedInstance<Screen> mainScreen{[] { return std::make_shared<Screen>(); },
                                            &SharedInstance<Screen>::keep};
}  // namespace

Screen& Screen::main() {
    return *mainScreen.get();
}

void Screen::configure(Size size, double scale, UserInterfaceIdiom idiom) {
    size_ = size;
    // A zero or negative scale falls back to 1 before it is stored and passed to setScreenScale.
    scale_ = scale > 0 ? scale : 1;
    idiom_ = idiom;
    setScreenScale(scale_);
}

std::shared_ptr<View> Screen::snapshotViewAfterScreenUpdates(bool afterScreenUpdates) {
    Application& app = Application::shared();
    // Layout runs first so pending changes show in the picture.
    if (afterScreenUpdates) app.layoutIfNeeded();
    ImageContext context(size_, false, scale_);
    app.renderWindows(context.cr(), Clock::current().now());
    ViewPtr snapshot = View::make(bounds());
    // The image is captured once as layer contents, so the snapshot does not follow later changes
    // to the windows.
    snapshot->layer()->setContents(context.image());
    return snapshot;
}

}  // namespace kit
