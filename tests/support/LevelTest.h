#pragma once
// A fixture for treatment scenes and their widgets: the engine harness with
// the generated assets, the game's shared objects fresh for each test, the
// high-resolution flag matching the resolution folder (so the injuries'
// sheet loads as on a real 2x device) and the treatment sheets loaded.

#include "tests/support/EngineHarness.h"

#include <cstddef>
#include <string>

namespace engine {
class Layer;
class Scene;
class UserDefault;
}

namespace testsupport {

class LevelTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the sheets the treatment scenes use (for widget tests).
    static void loadTreatmentSheets();
    // Runs a scene holding `layer` as the first scene (one frame).
    void runLayer(engine::Layer* layer);
    // Seconds of frames until the scene named `name` runs (and no fade):
    // false after `limit`.
    bool waitForScene(const std::string& name, double limit);
    std::string runningSceneName() const;
    // The map on a visit after its introduction, with "Progression" at the
    // stop and the ambulance standing there, then the stop's button: true
    // once its level runs (LevelVisits' enterStopFromTheMap, 4 s at most).
    bool enterStopFromTheMap(int stop, int ambulancePosition);
    // The map runs (no transition).
    static bool onTheMap();

    static engine::UserDefault* store();
    // Effects played so far whose path is "audio/" + `sound`.
    std::size_t played(const std::string& sound) const;
};

} // namespace testsupport
