#pragma once
// The process random generator used by the engine (particles, placement).
// Seedable so tests and scripted runs repeat exactly.

#include <cstdint>

namespace engine {

void seedRandom(std::uint32_t seed);
std::uint32_t random();          // uniform over 32 bits
float random01();                // [0, 1)
float randomMinus1To1();         // [-1, 1)
int randomInt(int low, int high);  // [low, high]; low when high <= low

} // namespace engine
