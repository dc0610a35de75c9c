/*
 * Passes sound requests on to the AudioEngine through two gates, one for effects and one for
 * voices. A sound that gets through closes its gate, update(dt) opens it again, and a request at a
 * closed gate is dropped, not queued. Loops and the no-check calls bypass both gates. Delayed
 * plays look the shared player up again when they fire, so they hold no pointer to it.
 */
#include "app/PLAudio.h"

#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"

using namespace engine;

namespace {
PLAudio* gShared = nullptr;
}

PLAudio* PLAudio::sharedInstance()
{
    if (!gShared) {
        gShared = new PLAudio();   // the static holds this reference
        gShared->init();
    }
    return gShared;
}

void PLAudio::destroyInstance()
{
    if (gShared) gShared->release();
    gShared = nullptr;
}

void PLAudio::update(float dt)
{
    // A play does not restart its timer. With the effect timer at 0.4 s, an effect played now lets
    // the next one through a little over 0.1 s later, not a full 0.5 s.
    _voiceTimer += dt;
    _effectTimer += dt;
    if (_voiceTimer > _voiceGap) {
        _voiceTimer = 0;
        _voiceAllowed = true;
    }
    if (_effectTimer > _effectGap) {
        _effectTimer = 0;
        _effectAllowed = true;
    }
}

unsigned int PLAudio::play(const std::string& name, bool loop)
{
    return AudioEngine::getInstance()->playEffect("audio/" + name, loop, 1.0f, 0.0f, 1.0f);
}

void PLAudio::playEffectNoCheck(const std::string& name) { play(name, false); }

void PLAudio::playEffect(const std::string& name)
{
    if (!_effectAllowed) return;
    _effectAllowed = false;
    play(name, false);
}

void PLAudio::playSound(const std::string& name)
{
    if (!_voiceAllowed) return;
    _voiceAllowed = false;
    play(name, false);
}

void PLAudio::playEffectLooped(const std::string& name)
{
    // The 64-bit _loopId holds every unsigned id the engine can return, so none of them can be
    // mistaken for the -1 that means no loop.
    if (_loopId != -1) return;
    _loopId = play(name, true);
}

void PLAudio::stopCurrentLoopEffect()
{
    if (_loopId == -1) return;
    AudioEngine::getInstance()->stopEffect(static_cast<unsigned int>(_loopId));
    _loopId = -1;
}

void PLAudio::runDelayed(float delay, std::function<void()> call)
{
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) {
        log("PLAudio: no running scene; a delayed sound is dropped");
        return;
    }
    scene->runAction(Sequence::create({DelayTime::create(delay), CallFunc::create(std::move(call))}));
}

void PLAudio::playEffectNoCheckWithDelay(const std::string& name, float delay)
{
    // The name is captured by value because the caller's string may be gone when the delay ends.
    runDelayed(delay, [name] { PLAudio::sharedInstance()->playEffectNoCheck(name); });
}

void PLAudio::playSoundWithDelay(const std::string& name, float delay)
{
    runDelayed(delay, [name] { PLAudio::sharedInstance()->playSound(name); });
}

void PLAudio::playEffectLoopedWithDelay(const std::string& name, float delay)
{
    if (_loopId != -1) return;
    runDelayed(delay, [name] { PLAudio::sharedInstance()->playEffectLooped(name); });
}
