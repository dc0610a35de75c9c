/*
 * Plays effects and one background music through SDL_mixer. Loaded sounds are cached by path in
 * _chunks and _music until they are unloaded or the player is destroyed. playEffect hands out an
 * id and records its channel in _playing; later calls on that id go through channelOf, which
 * checks that the channel still belongs to it. Volumes are kept as floats and converted when they
 * are applied.
 */
#include "hosts/desktop/SdlAudioEngine.h"

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>

namespace host {

using namespace engine;

namespace {
// Clamps after the caller's multiplication, so a gain of 2 at volume 0.4 counts as 0.8 and gives
// 102 of the mixer's 128.
int mixVolume(float v) { return int(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }
}

std::unique_ptr<SdlAudioEngine> SdlAudioEngine::open()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("desktop: no sound (%s)", SDL_GetError());
        return nullptr;
    }
    // The result is not checked: a format without a decoder fails when a file is loaded, and is
    // logged there.
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("desktop: no sound (%s)", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // At most 32 effects sound at once; with no channel free, playEffect returns an id that stays
    // silent.
    Mix_AllocateChannels(32);
    return std::unique_ptr<SdlAudioEngine>(new SdlAudioEngine());
}

SdlAudioEngine::~SdlAudioEngine()
{
    // Playback stops before the data it reads is freed, and the device closes after that.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [path, chunk] : _chunks) Mix_FreeChunk(chunk);
    for (auto& [path, music] : _music) Mix_FreeMusic(music);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudioEngine::chunkFor(const std::string& path)
{
    auto it = _chunks.find(path);
    if (it != _chunks.end()) return it->second;
    // A failed path is neither looked up nor logged again for the life of this player.
    if (_failed.count(path)) return nullptr;
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    Mix_Chunk* chunk = full.empty() ? nullptr : Mix_LoadWAV(full.c_str());
    if (!chunk) {
        // Mix_GetError would describe some earlier failure when no file was found, as the mixer
        // was not called.
        log("desktop: sound \"%s\" not played (%s)", path.c_str(), full.empty() ? "no such file" : Mix_GetError());
        _failed.insert(path);
        return nullptr;
    }
    _chunks[path] = chunk;
    return chunk;
}

Mix_Music* SdlAudioEngine::musicFor(const std::string& path)
{
    auto it = _music.find(path);
    if (it != _music.end()) return it->second;
    if (_failed.count(path)) return nullptr;
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    Mix_Music* music = full.empty() ? nullptr : Mix_LoadMUS(full.c_str());
    if (!music) {
        log("desktop: music \"%s\" not played (%s)", path.c_str(), full.empty() ? "no such file" : Mix_GetError());
        _failed.insert(path);
        return nullptr;
    }
    _music[path] = music;
    return music;
}

// Callers must test for -1 before using the result, because the mixer takes channel -1 to mean all
// channels. A paused channel still counts as playing, which lets resumeEffect find it.
int SdlAudioEngine::channelOf(unsigned int id) const
{
    auto it = _playing.find(id);
    if (it == _playing.end()) return -1;
    const Playing& p = it->second;
    // A channel is reused once its sound ended; only the same chunk counts.
    if (Mix_GetChunk(p.channel) != p.chunk || !Mix_Playing(p.channel)) return -1;
    return p.channel;
}

void SdlAudioEngine::preloadEffect(const std::string& path) { chunkFor(path); }

void SdlAudioEngine::unloadEffect(const std::string& path)
{
    auto it = _chunks.find(path);
    if (it == _chunks.end()) return;
    // Entries for this chunk go before it is freed; a later chunk could get the same address and
    // make channelOf accept an old id.
    for (auto p = _playing.begin(); p != _playing.end();) {
        if (p->second.chunk == it->second) {
            Mix_HaltChannel(p->second.channel);
            p = _playing.erase(p);
        } else {
            ++p;
        }
    }
    Mix_FreeChunk(it->second);
    _chunks.erase(it);
}

unsigned int SdlAudioEngine::playEffect(const std::string& path, bool loop, float, float pan, float gain)
{
    // The id is taken and traced before loading, so a sound that cannot play still gets a unique
    // id, and stopping it later does nothing.
    unsigned int id = _nextId++;
    char text[64];
    std::snprintf(text, sizeof text, " id=%u%s", id, loop ? " loop" : "");
    trace("sound", "effect " + path + text);
    Mix_Chunk* chunk = chunkFor(path);
    if (!chunk) return id;
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) return id;
    // Forget finished effects whose channel this one took.
    for (auto p = _playing.begin(); p != _playing.end();)
        p = p->second.channel == channel ? _playing.erase(p) : std::next(p);
    _playing[id] = Playing{channel, chunk, gain};
    // A channel keeps the volume of its previous sound, so it is set on each play.
    Mix_Volume(channel, mixVolume(gain * _effectsVolume));
    // Maps pan from -1..1 to a right share of 0..1. Pan 0 gives 127 on both sides, pan 1 gives 0
    // left and 254 right.
    float right = std::clamp((pan + 1.0f) / 2.0f, 0.0f, 1.0f);
    Mix_SetPanning(channel, Uint8((1.0f - right) * 254 + 0.5f), Uint8(right * 254 + 0.5f));
    return id;
}

void SdlAudioEngine::stopEffect(unsigned int id)
{
    int channel = channelOf(id);
    if (channel >= 0) Mix_HaltChannel(channel);
    _playing.erase(id);
}

void SdlAudioEngine::pauseEffect(unsigned int id)
{
    int channel = channelOf(id);
    if (channel >= 0) Mix_Pause(channel);
}

void SdlAudioEngine::resumeEffect(unsigned int id)
{
    int channel = channelOf(id);
    if (channel >= 0) Mix_Resume(channel);
}

// Channel -1 covers every effect; the music is not on a channel and plays on.
void SdlAudioEngine::pauseAllEffects() { Mix_Pause(-1); }
void SdlAudioEngine::resumeAllEffects() { Mix_Resume(-1); }

void SdlAudioEngine::stopAllEffects()
{
    Mix_HaltChannel(-1);
    _playing.clear();
}

void SdlAudioEngine::setEffectsVolume(float volume)
{
    _effectsVolume = std::clamp(volume, 0.0f, 1.0f);
    // The stored gain lets each sound keep its own level: gain 0.5 at volume 0.5 becomes 0.25, or
    // 32 of 128.
    for (auto& [id, p] : _playing)
        if (channelOf(id) >= 0) Mix_Volume(p.channel, mixVolume(p.gain * _effectsVolume));
}

void SdlAudioEngine::preloadBackgroundMusic(const std::string& path) { musicFor(path); }

void SdlAudioEngine::playBackgroundMusic(const std::string& path, bool loop)
{
    trace("sound", "music " + path + (loop ? " loop" : ""));
    Mix_Music* music = musicFor(path);
    if (!music) return;
    Mix_VolumeMusic(mixVolume(_musicVolume));
    // Music counts plays and effects count repeats, so once is 1 here but 0 in playEffect.
    if (Mix_PlayMusic(music, loop ? -1 : 1) != 0) {
        log("desktop: music \"%s\" not played (%s)", path.c_str(), Mix_GetError());
        return;
    }
    _currentMusic = music;
}

void SdlAudioEngine::stopBackgroundMusic(bool releaseData)
{
    Mix_HaltMusic();
    if (releaseData && _currentMusic) {
        // The cache is keyed by path, so the entry is found by pointer. The loop must end after
        // the erase, which invalidates the iterator.
        for (auto it = _music.begin(); it != _music.end(); ++it)
            if (it->second == _currentMusic) {
                Mix_FreeMusic(it->second);
                _music.erase(it);
                break;
            }
    }
    _currentMusic = nullptr;
}

void SdlAudioEngine::pauseBackgroundMusic() { Mix_PauseMusic(); }
void SdlAudioEngine::resumeBackgroundMusic() { Mix_ResumeMusic(); }
// Mix_PlayingMusic stays true while the music is paused, hence the second test.
bool SdlAudioEngine::isBackgroundMusicPlaying() const { return Mix_PlayingMusic() && !Mix_PausedMusic(); }

void SdlAudioEngine::setBackgroundMusicVolume(float volume)
{
    // Stored as well as applied, since playBackgroundMusic sets it again at each start.
    _musicVolume = std::clamp(volume, 0.0f, 1.0f);
    Mix_VolumeMusic(mixVolume(_musicVolume));
}

} // namespace host
