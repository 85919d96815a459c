#include "support/hostile_pictures.h"

#include <zlib.h>

namespace pgtest {

std::vector<std::uint8_t> claimingSize(std::vector<std::uint8_t> bytes, std::uint32_t w,
                                       std::uint32_t h) {
    auto big = [&](size_t at, std::uint32_t value, int length) {
        for (int i = 0; i < length; ++i)
            bytes[at + i] = std::uint8_t(value >> (8 * (length - 1 - i)));
    };
    if (bytes[0] == 0x89) {  // PNG: signature, IHDR length and type, then width and height
        big(16, w, 4);
        big(20, h, 4);
        big(29, std::uint32_t(crc32(0, bytes.data() + 12, 17)), 4);
    } else if (bytes[0] == 0xff) {  // JPEG: the baseline frame header holds height, then width
        for (size_t i = 2; i + 9 < bytes.size(); ++i) {
            if (bytes[i] == 0xff && bytes[i + 1] == 0xc0) {
                big(i + 5, h, 2);
                big(i + 7, w, 2);
                break;
            }
        }
    } else {  // GIF: the logical screen's width and height, least significant byte first
        bytes[6] = std::uint8_t(w), bytes[7] = std::uint8_t(w >> 8);
        bytes[8] = std::uint8_t(h), bytes[9] = std::uint8_t(h >> 8);
    }
    return bytes;
}

std::string twoColourPng(std::uint32_t w, std::uint32_t h, std::uint32_t left, std::uint32_t right,
                         bool interlaced) {
    auto u32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const char* type, const std::string& data) {
        const std::string typed = type + data;
        return u32(std::uint32_t(data.size())) + typed +
               u32(std::uint32_t(
                   crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
    };
    // The rows of each pass (one pass when plain): the filter byte, then the pixels' bits.
    z_stream z{};
    deflateInit(&z, 6);
    std::string compressed;
    auto deflateSome = [&](const std::string& bytes, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = uInt(bytes.size());
        char out[65536];
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            compressed.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    };
    const int startX[7] = {0, 4, 0, 2, 0, 1, 0}, stepX[7] = {8, 8, 4, 4, 2, 2, 1};
    const int startY[7] = {0, 0, 4, 0, 2, 0, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const std::uint32_t x0 = interlaced ? startX[pass] : 0, dx = interlaced ? stepX[pass] : 1;
        const std::uint32_t y0 = interlaced ? startY[pass] : 0, dy = interlaced ? stepY[pass] : 1;
        if (x0 >= w || y0 >= h) continue;
        const std::uint32_t columns = (w - x0 + dx - 1) / dx, rows = (h - y0 + dy - 1) / dy;
        std::string row(1 + (columns + 7) / 8, '\0');
        for (std::uint32_t i = 0; i < columns; ++i)
            if (x0 + i * dx >= w / 2) row[1 + i / 8] = char(row[1 + i / 8] | (0x80 >> (i % 8)));
        for (std::uint32_t y = 0; y < rows; ++y) deflateSome(row, Z_NO_FLUSH);
    }
    deflateSome({}, Z_FINISH);
    deflateEnd(&z);
    auto rgb = [](std::uint32_t c) { return std::string{char(c >> 16), char(c >> 8), char(c)}; };
    const std::string header = u32(w) + u32(h) + std::string{1, 3, 0, 0, char(interlaced ? 1 : 0)};
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("PLTE", rgb(left) + rgb(right)) +
           chunk("IDAT", compressed) + chunk("IEND", "");
}

std::string oneColourSvg(int w, int h, const std::string& colour) {
    const std::string width = std::to_string(w), height = std::to_string(h);
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + width + "' height='" + height +
           "'><rect width='" + width + "' height='" + height + "' fill='" + colour + "'/></svg>";
}

}  // namespace pgtest
