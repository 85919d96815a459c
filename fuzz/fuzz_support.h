// What the fuzz targets share: the input as text, splitting it, checks that make the fuzzer
// report an input, and a scratch folder on a memory file system where there is one.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/foundation/value.h"

// Aborts, so that the fuzzer keeps the input, when a property of the code under test fails.
#define FUZZ_CHECK(condition)                                                             \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                       \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace fuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input up to its first line feed, and what follows it (empty when there is none).
inline std::pair<std::string_view, std::string_view> splitLine(std::string_view input) {
    const size_t lf = input.find('\n');
    if (lf == std::string_view::npos) return {input, {}};
    return {input.substr(0, lf), input.substr(lf + 1)};
}

// Equality of property-list values in which a NaN equals itself.
inline bool sameValue(const kit::Value& a, const kit::Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case kit::Value::Type::Real:
            return a.asDouble() == b.asDouble() ||
                   (std::isnan(a.asDouble()) && std::isnan(b.asDouble()));
        case kit::Value::Type::Array: {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!sameValue(a.at(i), b.at(i))) return false;
            return true;
        }
        case kit::Value::Type::Dictionary: {
            if (a.size() != b.size()) return false;
            for (const auto& [key, value] : a.asDictionary()) {
                const kit::Value* other = b.find(key);
                if (!other || !sameValue(value, *other)) return false;
            }
            return true;
        }
        default:
            return a == b;
    }
}

// A new empty folder for the whole run, on /dev/shm when it exists (writes there are not synced
// to a disk, which keeps a run fast); removed when the run ends.
inline std::string makeScratchFolder() {
    static std::string made;
    const std::string base = std::filesystem::is_directory("/dev/shm")
                                 ? std::string("/dev/shm")
                                 : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/partygame-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) std::abort();
    made = buffer.data();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return made;
}

}  // namespace fuzz
