/*
 * Draws from one Mersenne Twister shared by the functions here, so each draw moves the sequence on
 * for all callers.
 */
#include "engine/base/Random.h"

#include <random>

namespace engine {

namespace {
std::mt19937& generator()
{
    static std::mt19937 gen(5489u);
    return gen;
}
}

void seedRandom(std::uint32_t seed) { generator().seed(seed); }

std::uint32_t random() { return static_cast<std::uint32_t>(generator()()); }

// Keeps the top 24 bits, which a float holds exactly; the largest result is 16777215/16777216,
// below 1.
float random01() { return static_cast<float>(random() >> 8) * (1.0f / 16777216.0f); }

float randomMinus1To1() { return random01() * 2.0f - 1.0f; }

int randomInt(int low, int high)
{
    if (high <= low) return low;
    std::uniform_int_distribution<int> dist(low, high);
    return dist(generator());
}

} // namespace engine
