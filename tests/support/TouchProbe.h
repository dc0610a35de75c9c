#pragma once
// A screen for pop-up tests: a layer covering the screen with a button
// under everything, which counts the taps that got past the pop-ups. Its
// menu takes touches after every other handler (priority kPriority).

#include "engine/nodes/Layer.h"

namespace engine {
class Scene;
}

namespace testsupport {

class TouchProbe : public engine::Layer {
public:
    static constexpr int kPriority = 100000;
    static TouchProbe* create();
    bool init() override;
    // A scene holding a new probe, for EngineHarness::runScene.
    static engine::Scene* sceneWith(TouchProbe** probe);

    int taps = 0;
};

} // namespace testsupport
