// Random numbers behind an injectable source, so that tests can script them.
//
// arc4random(): 32-bit values from the system's cryptographic generator, no seeding needed.
// random(): a 31-bit sequence like the C library's random() that nobody seeds, so the same
// sequence every launch (it is its own generator, unaffected by other users of ::random()).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace kit {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    virtual uint32_t next32() = 0;
    // A value in [0, upperBound) (0 when upperBound is 0). By default: an unbiased draw from
    // next32().
    virtual uint32_t uniform(uint32_t upperBound);
    // The next value of the random()-like sequence, in [0, 2^31).
    virtual long nextRandom() = 0;
};

// The program's source: getrandom() for next32, the unseeded 31-bit additive feedback sequence
// for nextRandom.
class SystemRandomSource : public RandomSource {
  public:
    SystemRandomSource();
    uint32_t next32() override;
    long nextRandom() override;

  private:
    std::mutex mutex_;
    std::array<uint32_t, 34> ring_{};  // the last 34 values of the additive feedback sequence
    uint64_t index_ = 0;               // index of the next value to make
};

// Hands out scripted values in order, starting over when they run out (0 when there are none).
// uniform(n) returns the next scripted 32-bit value mod n, so scripting values below n gives
// exactly those.
class ScriptedRandomSource : public RandomSource {
  public:
    explicit ScriptedRandomSource(std::vector<uint32_t> values32 = {},
                                  std::vector<long> randomValues = {});
    uint32_t next32() override;
    uint32_t uniform(uint32_t upperBound) override;
    long nextRandom() override;

    void push32(uint32_t v);
    void pushRandom(long v);
    size_t draws32() const { return draws32_; }
    size_t drawsRandom() const { return drawsRandom_; }

  private:
    std::mutex mutex_;
    std::vector<uint32_t> values32_;
    std::vector<long> randomValues_;
    size_t pos32_ = 0, posRandom_ = 0;
    size_t draws32_ = 0, drawsRandom_ = 0;
};

// A repeatable sequence started by a seed (the same seed, the same values): for runs that must
// come out the same every time. next32 and nextRandom draw from one sequence.
class SeededRandomSource : public RandomSource {
  public:
    explicit SeededRandomSource(uint64_t seed);
    uint32_t next32() override;
    long nextRandom() override;

  private:
    std::mutex mutex_;
    uint64_t state_;
};

uint32_t arc4random();
uint32_t arc4randomUniform(uint32_t upperBound);
long random();

RandomSource& currentRandomSource();
// nullptr = back to the system source (a fresh one, so random() starts its sequence again).
void setRandomSourceForTesting(std::shared_ptr<RandomSource> source);

}  // namespace kit
