// SplitMix64, header-only: the engine's stone keys and evaluation noise, and the seeds and random streams
// of the programs around it. It includes nothing, so that anything may include it.
#pragma once

#include <cstdint>

namespace engine {

// The step between two states of a SplitMix64 stream (2^64 over the golden ratio, odd).
inline constexpr std::uint64_t kGoldenGamma = 0x9e3779b97f4a7c15ULL;

// SplitMix64's finaliser: every bit of z spread over all 64, one to one.
constexpr std::uint64_t Scramble(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The next number of the stream that `state` stands for, moving it on by one step.
constexpr std::uint64_t SplitMix(std::uint64_t& state) { return Scramble(state += kGoldenGamma); }

// One number from a seed: the first of the seed's stream, so that near seeds give unrelated numbers.
constexpr std::uint64_t Mix(std::uint64_t seed) { return Scramble(seed + kGoldenGamma); }

// The published first numbers of the stream from state 0.
static_assert(Mix(0) == 0xe220a8397b1dcdafULL);
static_assert([] {
    std::uint64_t state = 0;
    return SplitMix(state) == 0xe220a8397b1dcdafULL && SplitMix(state) == 0x6e789e6aa1b965f4ULL &&
           SplitMix(state) == 0x06c45d188009454fULL;
}());

}  // namespace engine
