#pragma once
// A scene change through a colour: over the first half the colour covers
// the outgoing scene, over the second half it uncovers the incoming one.
//
// Order of lifecycle calls: as the fade starts, outgoing
// onExitTransitionDidStart, then incoming onEnter; when it ends, outgoing
// onExit, outgoing cleanup, then incoming onEnterTransitionDidFinish.
// While the fade runs the director's running scene is the transition, and
// touches are not dispatched.

#include "engine/base/Color.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Scene.h"

namespace engine {

class LayerColor;

class TransitionFade : public Scene {
public:
    static TransitionFade* create(float duration, Scene* incoming, const Color3B& color = Color3B::BLACK);
    bool initWithDuration(float duration, Scene* incoming, const Color3B& color);
    const char* getDescription() const override { return "TransitionFade"; }
    bool isTransition() const override { return true; }

    Scene* getInScene() const { return _inScene.get(); }
    Scene* getOutScene() const { return _outScene.get(); }
    float getDuration() const { return _duration; }
    const Color3B& getColor() const { return _color; }

    void setOutgoingScene(Scene* outgoing) override;
    void abortTransition() override;
    std::vector<Scene*> scenesItRuns() override { return {this, _inScene.get()}; }
    void onEnter() override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;

private:
    void step(float dt);
    void finish();

    RefPtr<Scene> _inScene;
    RefPtr<Scene> _outScene;
    float _duration = 0;
    float _elapsed = 0;
    Color3B _color;
    bool _finished = false;
    bool _swappedHalf = false;
    RefPtr<LayerColor> _colorLayer;
};

} // namespace engine
