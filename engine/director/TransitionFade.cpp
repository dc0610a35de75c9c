/*
 * Runs a timed fade and hands the director the scene that takes over. onEnter takes the lifecycle
 * calls and schedules step, which adds up the time, sets the colour layer's opacity and calls
 * finish at the end. visit draws what step left behind. setOutgoingScene has to come before
 * onEnter; without an outgoing scene, the incoming one is drawn from the start.
 */
#include "engine/director/TransitionFade.h"

#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/LayerColor.h"

#include <algorithm>

namespace engine {

TransitionFade* TransitionFade::create(float duration, Scene* incoming, const Color3B& color)
{
    auto* transition = new TransitionFade();
    if (!transition->initWithDuration(duration, incoming, color)) {
        delete transition;
        return nullptr;
    }
    transition->autorelease();
    return transition;
}

bool TransitionFade::initWithDuration(float duration, Scene* incoming, const Color3B& color)
{
    if (!incoming || !Scene::init()) return false;
    // A negative duration counts as zero: the first step then has t = 1 and ends the fade.
    _duration = std::max(duration, 0.0f);
    _inScene = incoming;
    _color = color;
    _colorLayer = LayerColor::create(Color4B(color, 0));
    return true;
}

void TransitionFade::setOutgoingScene(Scene* outgoing) { _outScene = outgoing; }

void TransitionFade::onEnter()
{
    Scene::onEnter();
    Director::getInstance()->getTouchDispatcher()->setDispatchEvents(false);
    if (_outScene) _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
    _elapsed = 0;
    schedule([this](float dt) { step(dt); }, 0.0f, "TransitionFade");
}

void TransitionFade::step(float dt)
{
    if (_finished) return;
    _elapsed += dt;
    float t = _duration > 0 ? std::min(1.0f, _elapsed / _duration) : 1.0f;
    // Rises to 1 at half time, then falls: with a duration of 2 and 0.5 elapsed, t is 0.25, cover
    // 0.5 and opacity 128. The drawn scene changes at t = 0.5, when the colour is opaque and hides
    // the switch.
    float cover = t < 0.5f ? t * 2.0f : (1.0f - t) * 2.0f;
    _swappedHalf = t >= 0.5f;
    _colorLayer->setOpacity(static_cast<std::uint8_t>(std::clamp(cover, 0.0f, 1.0f) * 255.0f + 0.5f));
    if (_elapsed + 1e-5f >= _duration) finish();
}

void TransitionFade::finish()
{
    _finished = true;
    Director::getInstance()->finishTransition(this, _inScene.get(), _outScene.get());
}

void TransitionFade::abortTransition()
{
    // Once finish has handed both scenes to the director, ending them here would repeat their exit
    // calls.
    if (_finished) return;
    _finished = true;
    if (_outScene) {
        _outScene->onExit();
        _outScene->cleanup();
    }
    _inScene->onExitTransitionDidStart();
    _inScene->onExit();
    _inScene->cleanup();
    Director::getInstance()->getTouchDispatcher()->setDispatchEvents(true);
}

void TransitionFade::visit(Renderer& renderer, const AffineTransform& parentToWorld)
{
    Scene* shown = _swappedHalf || !_outScene ? _inScene.get() : _outScene.get();
    if (shown) shown->visit(renderer, parentToWorld);
    _colorLayer->visit(renderer, parentToWorld);
}

} // namespace engine
