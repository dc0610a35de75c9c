#pragma once
// The engine as the tests drive it: a fresh director with a frame and
// design size, a manual clock, a temporary writable folder, the generated
// assets as resource root, recording audio, captured log and trace lines,
// frame stepping and touches in design points.
//
// One harness at a time per process (the engine's services are singletons);
// its destructor ends the running scene and resets every service.

#include "engine/base/Clock.h"
#include "engine/base/Geometry.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Node;
class Scene;
class RecordingAudioEngine;
}

namespace testsupport {

struct HarnessOptions {
    engine::Size frame{640, 1136};
    engine::Size design{320, 568};
    float contentScale = 2;
    // Resolution folder searched first ("ipad" or "iphone"; "" for none).
    std::string resolutionFolder = "ipad";
    bool quietLog = true;   // keep log lines out of the test output
};

class EngineHarness {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit EngineHarness(HarnessOptions options = {});
    ~EngineHarness();
    EngineHarness(const EngineHarness&) = delete;
    EngineHarness& operator=(const EngineHarness&) = delete;

    engine::ManualClock& clock() { return _clock; }
    const TempDir& dataDir() const { return _dataDir; }
    static std::string assetRoot();

    // One frame of dt seconds: the clock moves, then the director steps.
    void frame(double dt = kFrame);
    // Whole frames of 1/60 s until `seconds` have passed (rounded to frames).
    void advance(double seconds);
    // Runs the scene as the first scene and steps one frame.
    void runScene(engine::Scene* scene);
    engine::Scene* runningScene() const;

    // Touches in design points; each call is one event followed by no frame.
    void touchDown(int id, engine::Vec2 p);
    void touchMove(int id, engine::Vec2 p);
    void touchUp(int id, engine::Vec2 p);
    // Down and up at p with one frame between.
    void tap(engine::Vec2 p);
    // Finger `id` from `from` to `to` over `seconds`, one move per frame.
    void drag(engine::Vec2 from, engine::Vec2 to, double seconds, int id = 0);

    // The node reached from the running scene by child tags in order.
    engine::Node* nodeByTagPath(std::initializer_list<int> tags) const;
    // Depth-first search of the running scene (or `root`) for a tag.
    engine::Node* findByTag(int tag, engine::Node* root = nullptr) const;
    // The node a player would point at by name: "map/background/ambulance"
    // goes child by child from the running scene; a bare name is searched
    // depth-first (testsupport::nodeNamed from the running scene). Null when
    // nothing matches.
    engine::Node* nodeNamed(std::string_view path) const;

    engine::RecordingAudioEngine& audio() const;

    // Read these on the main thread once workers are quiet.
    const std::vector<std::string>& logLines() const { return *_logLines; }
    int countLog(const std::string& fragment) const;
    void clearLog()
    {
        std::lock_guard<std::mutex> lock(*_linesMutex);
        _logLines->clear();
    }
    const std::vector<std::string>& traceLines() const { return *_traceLines; }
    int countTrace(const std::string& fragment) const;

private:
    HarnessOptions _options;
    engine::ManualClock _clock;
    TempDir _dataDir;
    std::shared_ptr<std::vector<std::string>> _logLines;
    std::shared_ptr<std::vector<std::string>> _traceLines;
    std::shared_ptr<std::mutex> _linesMutex;
};

// A GoogleTest fixture holding a harness built with default options.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { harness = std::make_unique<EngineHarness>(options()); }
    void TearDown() override { harness.reset(); }
    // Override to change the frame, design size or resolution folder.
    virtual HarnessOptions options() const { return {}; }
    EngineHarness& h() { return *harness; }

    std::unique_ptr<EngineHarness> harness;
};

} // namespace testsupport
