#include "launchad/LaunchAdEntries.h"

#include <utility>

#include "app/AppEntries.h"
#include "kit/graphics/image.h"
#include "launchad/RWStartUpADViewController.h"

void connectLaunchAdEntries() {
    AppEntries::shared().startUpAdScreen = [](std::function<void(bool delayed)> handOver) {
        auto screen = RWStartUpADViewController::make();
        screen->setLaunchADCompleteActionX(std::move(handOver));
        return screen;
    };
}

void prepareLaunchAdPictures() {
    kit::Image::prepareNamed({RWStartUpADViewController::kLaunchPictureName,
                              RWStartUpADViewController::kSkipPictureName});
}
