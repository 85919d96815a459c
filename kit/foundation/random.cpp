#include "kit/foundation/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kit {

uint32_t RandomSource::uniform(uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Reject the low values that would make some results more likely than others.
    uint32_t floor = static_cast<uint32_t>(-upperBound) % upperBound;
    for (;;) {
        uint32_t r = next32();
        if (r >= floor) return r % upperBound;
    }
}

SystemRandomSource::SystemRandomSource() {
    // The C library's random() before any srandom() is the additive feedback generator
    // r[i] = r[i-3] + r[i-31] seeded with 1 by a Lehmer generator, its first 310 values dropped;
    // each output is r[i] >> 1.
    constexpr size_t N = 34;
    int32_t seedRing[N];
    seedRing[0] = 1;
    for (size_t i = 1; i < 31; ++i) {
        int64_t v = (16807LL * seedRing[i - 1]) % 2147483647LL;
        if (v < 0) v += 2147483647LL;
        seedRing[i] = static_cast<int32_t>(v);
    }
    for (size_t i = 31; i < N; ++i) seedRing[i] = seedRing[i - 31];
    for (size_t i = 0; i < N; ++i) ring_[i] = static_cast<uint32_t>(seedRing[i]);
    index_ = N;
    for (int i = 0; i < 310; ++i) nextRandom();
}

long SystemRandomSource::nextRandom() {
    std::lock_guard lock(mutex_);
    constexpr size_t N = 34;
    uint32_t v = ring_[(index_ - 31) % N] + ring_[(index_ - 3) % N];
    ring_[index_ % N] = v;
    ++index_;
    return static_cast<long>(v >> 1);
}

uint32_t SystemRandomSource::next32() {
    uint32_t v = 0;
    size_t got = 0;
    auto* p = reinterpret_cast<unsigned char*>(&v);
    while (got < sizeof v) {
        ssize_t n = ::getrandom(p + got, sizeof v - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (got < sizeof v) {
        // No getrandom (very old kernels): fall back to the device file.
        std::ifstream dev("/dev/urandom", std::ios::binary);
        dev.read(reinterpret_cast<char*>(&v), sizeof v);
    }
    return v;
}

ScriptedRandomSource::ScriptedRandomSource(std::vector<uint32_t> values32,
                                           std::vector<long> randomValues)
    : values32_(std::move(values32)), randomValues_(std::move(randomValues)) {}

uint32_t ScriptedRandomSource::next32() {
    std::lock_guard lock(mutex_);
    ++draws32_;
    if (values32_.empty()) return 0;
    uint32_t v = values32_[pos32_ % values32_.size()];
    ++pos32_;
    return v;
}

uint32_t ScriptedRandomSource::uniform(uint32_t upperBound) {
    uint32_t v = next32();
    return upperBound == 0 ? 0 : v % upperBound;
}

long ScriptedRandomSource::nextRandom() {
    std::lock_guard lock(mutex_);
    ++drawsRandom_;
    if (randomValues_.empty()) return 0;
    long v = randomValues_[posRandom_ % randomValues_.size()];
    ++posRandom_;
    return v;
}

void ScriptedRandomSource::push32(uint32_t v) {
    std::lock_guard lock(mutex_);
    values32_.push_back(v);
}

void ScriptedRandomSource::pushRandom(long v) {
    std::lock_guard lock(mutex_);
    randomValues_.push_back(v);
}

SeededRandomSource::SeededRandomSource(uint64_t seed) : state_(seed) {}

uint32_t SeededRandomSource::next32() {
    // splitmix64: a 64-bit counter stepped by the golden ratio and mixed; the high half is kept.
    std::lock_guard lock(mutex_);
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<uint32_t>(z >> 32);
}

long SeededRandomSource::nextRandom() {
    return static_cast<long>(next32() >> 1);
}

namespace {
std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<RandomSource>& sourceSlot() {
    static std::shared_ptr<RandomSource> source = std::make_shared<SystemRandomSource>();
    return source;
}
std::shared_ptr<RandomSource> currentSource() {
    std::lock_guard lock(sourceMutex());
    return sourceSlot();
}
}  // namespace

RandomSource& currentRandomSource() {
    // The slot keeps the source alive until it is replaced; tests replace it only between uses.
    std::lock_guard lock(sourceMutex());
    return *sourceSlot();
}

void setRandomSourceForTesting(std::shared_ptr<RandomSource> source) {
    std::lock_guard lock(sourceMutex());
    sourceSlot() = source ? std::move(source) : std::make_shared<SystemRandomSource>();
}

uint32_t arc4random() {
    return currentSource()->next32();
}
uint32_t arc4randomUniform(uint32_t upperBound) {
    return currentSource()->uniform(upperBound);
}
long random() {
    return currentSource()->nextRandom();
}

}  // namespace kit
