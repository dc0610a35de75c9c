#pragma once
// The sound-effect player every scene plays through. Two rate limiters keep
// rapid repeats (a finger sweeping over an injury) from piling up: effects
// play at most once until the effect timer next passes 0.5 s, voices until
// the voice timer next passes 1.25 s. The timers move only with update(dt),
// which the running scene forwards; without it a limiter, once closed,
// stays closed. One looping effect plays at a time.
//
// Names are relative to "audio/"; every effect plays at pitch 1, pan 0,
// gain 1. Delayed plays run as actions on the running scene, so they are
// dropped when that scene is replaced first.

#include "engine/nodes/Node.h"

#include <cstdint>
#include <functional>
#include <string>

class PLAudio : public engine::Node {
public:
    static constexpr float kEffectGap = 0.5f;
    static constexpr float kVoiceGap = 1.25f;

    static PLAudio* sharedInstance();
    // Drops the shared player (hosts at exit, tests).
    static void destroyInstance();

    void update(float dt) override;

    void playEffectNoCheck(const std::string& name);
    void playEffect(const std::string& name);
    // For the characters' voices.
    void playSound(const std::string& name);
    // Starts a loop unless one is playing (which then keeps playing).
    void playEffectLooped(const std::string& name);
    void stopCurrentLoopEffect();

    void playEffectNoCheckWithDelay(const std::string& name, float delay);
    // The voice limiter is asked when the delay ends, not now.
    void playSoundWithDelay(const std::string& name, float delay);
    // Only when no loop plays now; asked again when the delay ends.
    void playEffectLoopedWithDelay(const std::string& name, float delay);

    bool isEffectAllowed() const { return _effectAllowed; }
    bool isVoiceAllowed() const { return _voiceAllowed; }
    // Engine id of the running loop, -1 when none.
    std::int64_t getLoopId() const { return _loopId; }

    const char* getDescription() const override { return "PLAudio"; }

private:
    PLAudio() = default;
    ~PLAudio() override = default;
    unsigned int play(const std::string& name, bool loop);
    void runDelayed(float delay, std::function<void()> call);

    bool _effectAllowed = true;
    bool _voiceAllowed = true;
    float _effectTimer = 0;
    float _effectGap = kEffectGap;
    float _voiceTimer = 0;
    float _voiceGap = kVoiceGap;
    std::int64_t _loopId = -1;
};
