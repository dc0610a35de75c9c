#pragma once
// Playing a SoundLine (levels/LevelSheet.h): its name filled with a random
// number from 1 to its count, as a voice (through the voice limiter) or a
// plain effect, now or after its delay.

#include "levels/LevelSheet.h"

#include <string>

class LevelSound {
public:
    // The name to play; the format as it stands for a count of 0.
    static std::string nameOf(const SoundLine& line);
    // Nothing for an empty line.
    static void play(const SoundLine& line);
};
