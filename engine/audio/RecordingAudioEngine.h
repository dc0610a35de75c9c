#pragma once
// The sound player of tests and the headless host: plays nothing, records
// every call with the simulated time it came at, and keeps the state a real
// player would have (which effects play, which are paused, the music), so
// tests can ask what the player would be doing now.
//
// Effect ids count up from 1. A looping effect plays until it is stopped; a
// one-shot effect plays for its length (setEffectLength, default 1 s) of
// time from the time source, pauses not counted. Without a time source the
// clock stands at 0, so one-shot effects never end by themselves. Music
// plays until it is stopped, looping or not.
//
// Every play also goes to the run trace as a "sound" line.

#include "engine/audio/AudioEngine.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

class RecordingAudioEngine : public AudioEngine {
public:
    enum class Op {
        PreloadEffect,
        UnloadEffect,
        PlayEffect,
        StopEffect,
        PauseEffect,
        ResumeEffect,
        PauseAllEffects,
        ResumeAllEffects,
        StopAllEffects,
        SetEffectsVolume,
        PreloadMusic,
        PlayMusic,
        StopMusic,
        PauseMusic,
        ResumeMusic,
        SetMusicVolume,
    };
    static const char* opName(Op op);

    // One call as it arrived. id: the effect it named or was given (0 for
    // none); gain: the gain of a play, the volume of a volume call.
    struct Call {
        Op op;
        std::string path;
        unsigned int id = 0;
        bool loop = false;
        float pitch = 1.0f;
        float pan = 0.0f;
        float gain = 1.0f;
        double time = 0;
    };

    // The installed backend when it is a recording one, else null.
    static RecordingAudioEngine* current();

    // Seconds of simulated time (the director's total time, usually).
    void setTimeSource(std::function<double()> source) { _timeSource = std::move(source); }
    // How long a one-shot effect of this file plays; others play defaultLength.
    void setEffectLength(const std::string& path, double seconds) { _lengths[path] = seconds; }
    void setDefaultEffectLength(double seconds) { _defaultLength = seconds; }

    const std::vector<Call>& calls() const { return _calls; }
    std::size_t countOf(Op op) const;
    std::size_t countOf(Op op, const std::string& path) const;
    // The last call of that kind, or null.
    const Call* lastCall(Op op) const;
    void clearCalls() { _calls.clear(); }

    bool isEffectPlaying(unsigned int id) const;  // started, not stopped, not ended, not paused
    bool isEffectPaused(unsigned int id) const;
    // Ids of the effects playing now (paused ones not included).
    std::vector<unsigned int> playingEffects() const;
    bool isPreloaded(const std::string& path) const;

    const std::string& musicPath() const { return _musicPath; }
    bool isMusicLooping() const { return _musicLoop; }
    bool isBackgroundMusicPaused() const { return _musicStarted && _musicPaused; }

    // AudioEngine
    void preloadEffect(const std::string& path) override;
    void unloadEffect(const std::string& path) override;
    unsigned int playEffect(const std::string& path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                            float gain = 1.0f) override;
    void stopEffect(unsigned int id) override;
    void pauseEffect(unsigned int id) override;
    void resumeEffect(unsigned int id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    float getEffectsVolume() const override { return _effectsVolume; }
    void setEffectsVolume(float volume) override;

    void preloadBackgroundMusic(const std::string& path) override;
    void playBackgroundMusic(const std::string& path, bool loop = true) override;
    void stopBackgroundMusic(bool releaseData = false) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    // Music started and neither stopped nor paused.
    bool isBackgroundMusicPlaying() const override { return _musicStarted && !_musicPaused; }
    float getBackgroundMusicVolume() const override { return _musicVolume; }
    void setBackgroundMusicVolume(float volume) override;

private:
    struct Effect {
        std::string path;
        bool loop = false;
        bool paused = false;
        double length = 0;
        double playedBefore = 0;  // play time up to the last pause
        double resumedAt = 0;     // time of the last start or resume
    };

    double now() const { return _timeSource ? _timeSource() : 0.0; }
    Call& record(Op op, const std::string& path = "", unsigned int id = 0);
    // The effect if it is still sounding (playing or paused), else null.
    const Effect* live(unsigned int id) const;
    void dropEndedEffects();

    std::function<double()> _timeSource;
    std::map<std::string, double> _lengths;
    double _defaultLength = 1.0;
    std::vector<Call> _calls;
    std::map<unsigned int, Effect> _effects;
    std::set<std::string> _preloaded;
    unsigned int _nextId = 1;
    float _effectsVolume = 1.0f;
    float _musicVolume = 1.0f;
    std::string _musicPath;
    bool _musicLoop = false;
    bool _musicStarted = false;
    bool _musicPaused = false;
};

} // namespace engine
