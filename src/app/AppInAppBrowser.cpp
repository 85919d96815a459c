/*
 * Adapts the kit browser in two ways. It loads its url with a plain GET request. On every
 * appearance it sets the navigation controller's bars by device idiom and stack position, gives
 * the toolbar its background and refits the background gradient.
 */
#include "app/AppInAppBrowser.h"

#include "kit/graphics/color.h"
#include "kit/graphics/image.h"
#include "kit/ui/navigation_controller.h"
#include "kit/ui/screen.h"

AppInAppBrowser::AppInAppBrowser(kit::MakeKey key, std::string url)
    : kit::InAppBrowser(key, std::move(url)) {}

AppInAppBrowser::~AppInAppBrowser() = default;

kit::UrlRequest AppInAppBrowser::getPostRequest() const {
    return kit::UrlRequest::get(url());
}

void AppInAppBrowser::viewWillAppear(bool animated) {
    kit::InAppBrowser::viewWillAppear(animated);

    if (kit::NavigationControllerPtr nav = navigationController()) {
        const auto& stack = nav->viewControllers();
        // A root browser (the bottom of its stack) on a phone leaves the navigation bar as it is
        // and sets only the toolbar.
        const bool presentedAsRoot = !stack.empty() && stack.front().get() == this;
        if (kit::Screen::main().idiom() == kit::UserInterfaceIdiom::Pad) {
            nav->setNavigationBarHidden(false, animated);
            nav->setToolbarHidden(true, animated);
        } else if (!presentedAsRoot) {
            nav->setToolbarHidden(toolBarHidden_, animated);
            nav->setNavigationBarHidden(false, animated);
        } else {
            // The toolbar change for a root browser is never animated, whatever `animated` says.
            nav->setToolbarHidden(toolBarHidden_, false);
        }
        nav->toolbar()->setBackgroundImage(kit::Image::imageWithColor(kit::Color::white(1, 0.9)));
    }

    if (const kit::GradientLayerPtr& gradient = backgroundGradientLayer()) {
        gradient->setFrame(view()->bounds());
    }
}
