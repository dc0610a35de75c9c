/*
 * Holds the one process-wide backend, created on first use; installing another destroys the
 * previous one, so a pointer from getInstance must not be kept across setInstance.
 */
#include "engine/audio/AudioEngine.h"

#include "engine/audio/RecordingAudioEngine.h"

namespace engine {

namespace {
std::unique_ptr<AudioEngine> gInstance;
}

AudioEngine* AudioEngine::getInstance()
{
    if (!gInstance) gInstance = std::make_unique<RecordingAudioEngine>();
    return gInstance.get();
}

AudioEngine* AudioEngine::setInstance(std::unique_ptr<AudioEngine> backend)
{
    gInstance = backend ? std::move(backend) : std::make_unique<RecordingAudioEngine>();
    return gInstance.get();
}

} // namespace engine
