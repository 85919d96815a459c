// Downloaded pictures (start-up ads, the feed's covers) as Image::decode reads them: PNG, JPEG, GIF
// or SVG bytes give a picture whose size fits a cairo surface, or no picture. The first byte picks
// the scale (1, 2 or 3), the rest is the picture.
#include "fuzz_support.h"
#include "kit/graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const double scale = 1 + data[0] % 3;
    const kit::ImagePtr image = kit::Image::decode(fuzz::text(data + 1, size - 1), scale);
    if (!image) return 0;
    FUZZ_CHECK(image->pixelWidth() > 0 && image->pixelWidth() <= 32767);
    FUZZ_CHECK(image->pixelHeight() > 0 && image->pixelHeight() <= 32767);
    image->colorAtPixel(0, 0);
    return 0;
}
