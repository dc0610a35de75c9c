/*
 * Logs player commands and simulates effects and music as bookkeeping against the time source. A
 * command is recorded whether or not it changes any state, so a pause of an unknown effect still
 * shows up in the log. Nothing signals the end of an effect: live compares play time with length
 * whenever someone asks, and ended entries stay in the map until the next playEffect sweeps them
 * out. Finding an id in the map therefore does not mean that the effect still sounds.
 */
#include "engine/audio/RecordingAudioEngine.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

float clampVolume(float volume)
{
    // The test is negated because every comparison with NaN is false; a plain volume < 0 would let
    // it through.
    if (!(volume >= 0.0f)) return 0.0f;  // NaN included
    return std::min(volume, 1.0f);
}

} // namespace

const char* RecordingAudioEngine::opName(Op op)
{
    switch (op) {
    case Op::PreloadEffect: return "preloadEffect";
    case Op::UnloadEffect: return "unloadEffect";
    case Op::PlayEffect: return "playEffect";
    case Op::StopEffect: return "stopEffect";
    case Op::PauseEffect: return "pauseEffect";
    case Op::ResumeEffect: return "resumeEffect";
    case Op::PauseAllEffects: return "pauseAllEffects";
    case Op::ResumeAllEffects: return "resumeAllEffects";
    case Op::StopAllEffects: return "stopAllEffects";
    case Op::SetEffectsVolume: return "setEffectsVolume";
    case Op::PreloadMusic: return "preloadBackgroundMusic";
    case Op::PlayMusic: return "playBackgroundMusic";
    case Op::StopMusic: return "stopBackgroundMusic";
    case Op::PauseMusic: return "pauseBackgroundMusic";
    case Op::ResumeMusic: return "resumeBackgroundMusic";
    case Op::SetMusicVolume: return "setBackgroundMusicVolume";
    }
    // Reached by a value with no case above, so a new Op needs its name added to the switch.
    return "?";
}

RecordingAudioEngine* RecordingAudioEngine::current()
{
    return dynamic_cast<RecordingAudioEngine*>(AudioEngine::getInstance());
}

// The returned reference lets the caller fill in the remaining fields. It points into _calls and
// holds only until the next record or clearCalls, since growing the vector can move its elements.
RecordingAudioEngine::Call& RecordingAudioEngine::record(Op op, const std::string& path, unsigned int id)
{
    Call call;
    call.op = op;
    call.path = path;
    call.id = id;
    call.time = now();
    _calls.push_back(std::move(call));
    return _calls.back();
}

std::size_t RecordingAudioEngine::countOf(Op op) const
{
    return static_cast<std::size_t>(
        std::count_if(_calls.begin(), _calls.end(), [op](const Call& c) { return c.op == op; }));
}

std::size_t RecordingAudioEngine::countOf(Op op, const std::string& path) const
{
    return static_cast<std::size_t>(std::count_if(
        _calls.begin(), _calls.end(), [&](const Call& c) { return c.op == op && c.path == path; }));
}

// Searches from the newest call backwards. The pointer is into _calls, so use it before another
// call is recorded.
const RecordingAudioEngine::Call* RecordingAudioEngine::lastCall(Op op) const
{
    for (auto it = _calls.rbegin(); it != _calls.rend(); ++it)
        if (it->op == op) return &*it;
    return nullptr;
}

const RecordingAudioEngine::Effect* RecordingAudioEngine::live(unsigned int id) const
{
    auto found = _effects.find(id);
    if (found == _effects.end()) return nullptr;
    const Effect& effect = found->second;
    if (effect.loop) return &effect;
    // A paused effect counts only the time banked in playedBefore. With length 1, started at 10,
    // paused at 10.25 and resumed at 20, it has 0.25 banked and ends at 20.75; at that exact
    // moment it already counts as ended.
    double played = effect.playedBefore + (effect.paused ? 0.0 : now() - effect.resumedAt);
    return played < effect.length ? &effect : nullptr;
}

void RecordingAudioEngine::dropEndedEffects()
{
    // Erasing invalidates the iterator, so the loop continues from the one erase returns.
    for (auto it = _effects.begin(); it != _effects.end();)
        it = live(it->first) ? std::next(it) : _effects.erase(it);
}

bool RecordingAudioEngine::isEffectPlaying(unsigned int id) const
{
    const Effect* effect = live(id);
    return effect && !effect->paused;
}

bool RecordingAudioEngine::isEffectPaused(unsigned int id) const
{
    const Effect* effect = live(id);
    return effect && effect->paused;
}

std::vector<unsigned int> RecordingAudioEngine::playingEffects() const
{
    // The ids come out in ascending order, because the map is sorted by id.
    std::vector<unsigned int> ids;
    for (const auto& [id, effect] : _effects)
        if (isEffectPlaying(id)) ids.push_back(id);
    return ids;
}

bool RecordingAudioEngine::isPreloaded(const std::string& path) const { return _preloaded.count(path) != 0; }

void RecordingAudioEngine::preloadEffect(const std::string& path)
{
    record(Op::PreloadEffect, path);
    _preloaded.insert(path);
}

void RecordingAudioEngine::unloadEffect(const std::string& path)
{
    record(Op::UnloadEffect, path);
    // Only the preloaded mark goes; effects of this file that are already playing carry on.
    _preloaded.erase(path);
}

unsigned int RecordingAudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan,
                                              float gain)
{
    // Sweeping here keeps finished one-shot effects from piling up in the map over a long run.
    dropEndedEffects();
    unsigned int id = _nextId++;
    if (_nextId == 0) _nextId = 1;  // 0 means "no effect" to callers
    Call& call = record(Op::PlayEffect, path, id);
    call.loop = loop;
    call.pitch = pitch;
    call.pan = pan;
    call.gain = gain;

    Effect effect;
    effect.path = path;
    effect.loop = loop;
    auto length = _lengths.find(path);
    // The length is fixed when the effect starts: a later setEffectLength does not change it, and
    // pitch does not shorten it.
    effect.length = length == _lengths.end() ? _defaultLength : length->second;
    effect.resumedAt = now();
    _effects[id] = std::move(effect);

    char text[64];
    std::snprintf(text, sizeof text, " id=%u%s", id, loop ? " loop" : "");
    trace("sound", "effect " + path + text);
    return id;
}

void RecordingAudioEngine::stopEffect(unsigned int id)
{
    record(Op::StopEffect, "", id);
    _effects.erase(id);
}

void RecordingAudioEngine::pauseEffect(unsigned int id)
{
    record(Op::PauseEffect, "", id);
    // Without this check a second pause would bank the time since resumedAt twice, and the lookup
    // below would create an entry for an unknown id.
    if (!isEffectPlaying(id)) return;
    Effect& effect = _effects[id];
    effect.playedBefore += now() - effect.resumedAt;
    effect.paused = true;
}

void RecordingAudioEngine::resumeEffect(unsigned int id)
{
    record(Op::ResumeEffect, "", id);
    // Resuming an effect that already plays would move resumedAt forward and lose the time played
    // since then.
    if (!isEffectPaused(id)) return;
    Effect& effect = _effects[id];
    effect.resumedAt = now();
    effect.paused = false;
}

void RecordingAudioEngine::pauseAllEffects()
{
    record(Op::PauseAllEffects);
    // Read once, so that the effects paused together are banked up to the same moment.
    double t = now();
    for (auto& [id, effect] : _effects) {
        if (!isEffectPlaying(id)) continue;
        effect.playedBefore += t - effect.resumedAt;
        effect.paused = true;
    }
}

void RecordingAudioEngine::resumeAllEffects()
{
    record(Op::ResumeAllEffects);
    double t = now();
    for (auto& [id, effect] : _effects) {
        if (!isEffectPaused(id)) continue;
        effect.resumedAt = t;
        effect.paused = false;
    }
}

void RecordingAudioEngine::stopAllEffects()
{
    record(Op::StopAllEffects);
    _effects.clear();
}

void RecordingAudioEngine::setEffectsVolume(float volume)
{
    // The log keeps the volume as requested, while the state keeps the clamped one: a call with
    // 1.5 records 1.5 and sets 1.
    record(Op::SetEffectsVolume).gain = volume;
    _effectsVolume = clampVolume(volume);
}

void RecordingAudioEngine::preloadBackgroundMusic(const std::string& path) { record(Op::PreloadMusic, path); }

void RecordingAudioEngine::playBackgroundMusic(const std::string& path, bool loop)
{
    record(Op::PlayMusic, path).loop = loop;
    // There is a single music slot, so a new play replaces the old music and also clears a pause
    // left from it.
    _musicPath = path;
    _musicLoop = loop;
    _musicStarted = true;
    _musicPaused = false;
    trace("sound", "music " + path + (loop ? " loop" : ""));
}

void RecordingAudioEngine::stopBackgroundMusic(bool releaseData)
{
    // The path and loop flag survive the stop, so musicPath still names the last music played.
    record(Op::StopMusic, _musicPath);
    _musicStarted = false;
    _musicPaused = false;
}

void RecordingAudioEngine::pauseBackgroundMusic()
{
    record(Op::PauseMusic, _musicPath);
    // A pause with no music started is only logged; it does not carry over to the next play.
    if (_musicStarted) _musicPaused = true;
}

void RecordingAudioEngine::resumeBackgroundMusic()
{
    record(Op::ResumeMusic, _musicPath);
    if (_musicStarted) _musicPaused = false;
}

void RecordingAudioEngine::setBackgroundMusicVolume(float volume)
{
    record(Op::SetMusicVolume).gain = volume;
    _musicVolume = clampVolume(volume);
}

} // namespace engine
