/*
 * Settles the name of a SoundLine first, then lets its voice flag and delay choose one of four
 * PLAudio calls.
 */
#include "levels/LevelSound.h"

#include "app/PLAudio.h"
#include "engine/base/Random.h"

#include <cstdio>

std::string LevelSound::nameOf(const SoundLine& line)
{
    if (line.count <= 0) return line.format;
    char name[256];
    // A count of 3 fills %d with 1, 2 or 3; the buffer holds at most 255 characters.
    std::snprintf(name, sizeof name, line.format.c_str(), engine::randomInt(1, line.count));
    return name;
}

void LevelSound::play(const SoundLine& line)
{
    if (line.empty()) return;
    PLAudio* audio = PLAudio::sharedInstance();
    const std::string name = nameOf(line);
    if (line.voice) {
        if (line.delay > 0) audio->playSoundWithDelay(name, line.delay);
        else audio->playSound(name);
    } else {
        if (line.delay > 0) audio->playEffectNoCheckWithDelay(name, line.delay);
        else audio->playEffectNoCheck(name);
    }
}
