/*
 * Draws a snapshot onto a white card with rounded corners and a strip below it, and centres the
 * "screen_mark" image in that strip when the image exists; the url argument is ignored.
 */
#include "share/NPLQRInfo.h"

#include "kit/graphics/context.h"
#include "kit/graphics/path.h"

namespace NPLQRInfo {

namespace {

constexpr double kMargin = 8;
constexpr double kStripHeight = 96;
constexpr double kMarkTop = 4;
constexpr double kCornerRadius = 5;
constexpr const char* kMarkImageName = "screen_mark";

}  // namespace

kit::ImagePtr imageWithQRUrl(const kit::Image& image, const std::string& /*url*/) {
    const kit::Size size = image.size();
    // For a 300 × 500 picture the card is 316 × 604: 8 points on each side and above, 96 below.
    const kit::Size card{size.width + 2 * kMargin, size.height + kMargin + kStripHeight};
    kit::ImageContext context(card, true, 0);
    context.fillPath(kit::Path::roundedRect(kit::Rect({0, 0}, card), kCornerRadius),
                     kit::Color::white());
    context.drawImage(image, kit::Rect({kMargin, kMargin}, size));
    // If the mark image is missing, the card comes back with a plain white strip.
    if (kit::ImagePtr mark = kit::Image::named(kMarkImageName)) {
        const kit::Size markSize = mark->size();
        context.drawImage(
            *mark, kit::Point{(card.width - markSize.width) / 2, size.height + kMargin + kMarkTop});
    }
    return context.image();
}

}  // namespace NPLQRInfo
