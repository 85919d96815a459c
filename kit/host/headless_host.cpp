#include "kit/host/headless_host.h"

#include <string_view>

#include "kit/foundation/app_home.h"
#include "kit/foundation/clock.h"
#include "kit/ui/render.h"

namespace kit {

HeadlessHost::HeadlessHost(ScreenPreset screen) : screen_(std::move(screen)), root_(Layer::make()) {
    setScreenScale(screen_.scale);
    root_->setFrame(screen_.bounds());
}

ImagePtr HeadlessHost::renderFrame() const {
    return renderFrame(Clock::current().now());
}

ImagePtr HeadlessHost::renderFrame(double time) const {
    return renderLayer(*root_, screen_.scale, true, time);
}

OptError HeadlessHost::writeFrame(const std::string& path) const {
    return writeFrame(path, Clock::current().now());
}

OptError HeadlessHost::writeFrame(const std::string& path, double time) const {
    return writePngFile(renderFrame(time), path);
}

OptError writePngFile(const ImagePtr& frame, const std::string& path) {
    std::vector<std::uint8_t> png = frame ? frame->pngData() : std::vector<std::uint8_t>{};
    if (png.empty()) return Error("kit.host", 1, nullptr, "the picture could not be encoded");
    std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (OptError error = replaceFile(path, bytes)) {
        return Error("kit.host", 2, nullptr, "cannot write " + error->description);
    }
    return std::nullopt;
}

}  // namespace kit
