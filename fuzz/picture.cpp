// Downloaded pictures (start-up ads, the feed's covers) as Image::decode reads them: PNG, JPEG, GIF
// or SVG bytes give a picture within the largest picture's size (32,767 pixels a side, 8,192 x
// 8,192 in all), or no picture. The first byte picks the scale (1, 2 or 3), the rest is the
// picture.
#include "fuzz_support.h"
#include "kit/foundation/log.h"
#include "kit/graphics/image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kit::setLogSinkForTesting([](const std::string&) {});  // a refused picture says so; quiet here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const double scale = 1 + data[0] % 3;
    const kit::ImagePtr image = kit::Image::decode(fuzz::text(data + 1, size - 1), scale);
    if (!image) return 0;
    FUZZ_CHECK(image->pixelWidth() > 0 && image->pixelWidth() <= 32767);
    FUZZ_CHECK(image->pixelHeight() > 0 && image->pixelHeight() <= 32767);
    FUZZ_CHECK(double(image->pixelWidth()) * image->pixelHeight() <= 8192.0 * 8192.0);
    image->colorAtPixel(0, 0);
    return 0;
}
