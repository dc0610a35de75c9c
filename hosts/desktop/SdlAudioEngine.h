#pragma once
// The sound player of the window: SDL_mixer plays effects on its channels
// and one background music. Pitch is not supported by the mixer and is
// ignored; pan and gain are. Files are found through FileUtils like every
// other asset; a sound that is missing or does not decode is logged once
// and stays silent. Every play goes to the run trace as a "sound" line, as
// with the recording player.

#include "engine/audio/AudioEngine.h"

#include <map>
#include <memory>
#include <set>
#include <string>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace host {

class SdlAudioEngine : public engine::AudioEngine {
public:
    // Opens the audio device; null (and a log line) when there is none.
    static std::unique_ptr<SdlAudioEngine> open();
    ~SdlAudioEngine() override;

    void preloadEffect(const std::string& path) override;
    void unloadEffect(const std::string& path) override;
    unsigned int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(unsigned int id) override;
    void pauseEffect(unsigned int id) override;
    void resumeEffect(unsigned int id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    float getEffectsVolume() const override { return _effectsVolume; }
    void setEffectsVolume(float volume) override;

    void preloadBackgroundMusic(const std::string& path) override;
    void playBackgroundMusic(const std::string& path, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;
    float getBackgroundMusicVolume() const override { return _musicVolume; }
    void setBackgroundMusicVolume(float volume) override;

private:
    SdlAudioEngine() = default;
    Mix_Chunk* chunkFor(const std::string& path);
    Mix_Music* musicFor(const std::string& path);
    // The channel still playing effect `id`, or -1.
    int channelOf(unsigned int id) const;

    struct Playing {
        int channel;
        Mix_Chunk* chunk;
        float gain;
    };
    std::map<std::string, Mix_Chunk*> _chunks;
    std::map<std::string, Mix_Music*> _music;
    std::set<std::string> _failed;
    std::map<unsigned int, Playing> _playing;
    unsigned int _nextId = 1;
    float _effectsVolume = 1, _musicVolume = 1;
    Mix_Music* _currentMusic = nullptr;
};

} // namespace host
