#pragma once
// The start-up scene: the launch picture with the maker's logo over it.
// Once on screen it sets up the analytics switches, the ad ids and the
// promotion system, builds the title scene in advance and fades to it
// (0.5 s through white) when the logo has been up for 3 seconds, counted
// from its construction on the engine clock; with less than 0.1 s of that
// left it fades at once. The engine clock is the wall clock, which can be
// set back: the hold is never longer than the 3 seconds.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"

#include <cstdint>

namespace engine {
class Scene;
}

class PLLoadingScene : public engine::Layer {
public:
    static constexpr float kMinimumDisplayTime = 3.0f;
    static constexpr float kSetupDelay = 0.0333f;
    static constexpr int kLaunchPictureZ = 100;
    static constexpr int kLogoZ = 101;

    static PLLoadingScene* create();
    // The loading scene wrapped in a fresh scene.
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "PLLoadingScene"; }

    void onEnterTransitionDidFinish() override;
    void cleanup() override;

    // The start-up steps, in the order they run.
    void setupAppSpecificFunctions();
    void setupThirdPartyLibraries();
    void loadIntroScene();
    void transitionToIntroScene();

    std::int64_t getStartTime() const { return _startTime; }
    engine::Scene* getNextScene() const { return _nextScene.get(); }

private:
    std::int64_t _startTime = 0;   // engine clock, microseconds
    engine::RefPtr<engine::Scene> _nextScene;
};
