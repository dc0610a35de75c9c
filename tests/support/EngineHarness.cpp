/*
 * Sets up the engine's singletons for one test, drives them frame by frame on simulated time, and
 * undoes the setup in the destructor. frame() is the step beneath the rest: advance, runScene, tap
 * and drag go through it, and it moves the manual clock and the director by the same dt. Touches
 * go straight to the dispatcher, so a gesture is touches with frames between them. The sinks
 * installed by the constructor gather log and trace lines in two vectors under one mutex, which
 * countLog and countTrace search.
 */
#include "tests/support/EngineHarness.h"

#include "tests/support/GameServices.h"
#include "tests/support/NodeSearch.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/director/Services.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/jni/DesktopJava.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/FileUtils.h"

#include <cmath>

namespace testsupport {

using namespace engine;

namespace {
// Runs at both ends of a harness's life. The game's objects go first, while the engine services
// are still up.
void resetServices()
{
    resetGameServices();
    shutdownServices();
    DesktopJava::instance().reset();
    DesktopJava::instance().setLinkOpener("");   // tests never start the desktop's opener
}
}

std::string EngineHarness::assetRoot() { return TOYTOWN_ASSET_ROOT "/"; }

EngineHarness::EngineHarness(HarnessOptions options)
    : _options(std::move(options)),
      _logLines(std::make_shared<std::vector<std::string>>()),
      _traceLines(std::make_shared<std::vector<std::string>>()),
      _linesMutex(std::make_shared<std::mutex>())
{
    resetServices();
    // Workers (HTTP, Java threads) may log too.
    auto logLines = _logLines;
    auto mutex = _linesMutex;
    // The sink captures shared pointers by value, not the harness, so the vector and mutex stay
    // valid for as long as a copy of the sink exists.
    setLogSink([logLines, mutex](const std::string& line) {
        std::lock_guard<std::mutex> lock(*mutex);
        logLines->push_back(line);
    });
    setLogToStderr(!_options.quietLog);
    auto traceLines = _traceLines;
    setTraceSink([traceLines, mutex](const std::string& line) {
        std::lock_guard<std::mutex> lock(*mutex);
        traceLines->push_back(line);
    });
    setTraceEnabled(true);
    setClock(&_clock);
    // A fixed seed makes the random sequence start the same way for each harness.
    seedRandom(1);

    FileUtils* files = FileUtils::getInstance();
    files->setResourceRoot(assetRoot());
    files->setSearchPaths({""});
    if (!_options.resolutionFolder.empty()) files->setSearchResolutionsOrder({_options.resolutionFolder});
    files->setWritablePath(_dataDir.path());

    AudioEngine::setInstance(nullptr);
    // The director is looked up at each call, so no pointer to it is kept here.
    RecordingAudioEngine::current()->setTimeSource([] { return Director::getInstance()->getTotalTime(); });
    Director* director = Director::getInstance();
    director->setFrameSize(_options.frame);
    director->setDesignResolutionSize(_options.design.width, _options.design.height, ResolutionPolicy::NoBorder);
    director->setContentScaleFactor(_options.contentScale);
}

EngineHarness::~EngineHarness()
{
    // Services shut down while the clock and the sinks are still installed. The clock must then be
    // unhooked, because _clock is a member and dies with the harness.
    resetServices();
    AudioEngine::setInstance(nullptr);
    setClock(nullptr);
    setTraceEnabled(false);
    setTraceSink(nullptr);
    setLogSink(nullptr);
    setLogToStderr(true);
}

void EngineHarness::frame(double dt)
{
    // The clock moves first, so code that reads it during mainLoop sees the time of the new frame.
    _clock.advanceSeconds(dt);
    Director::getInstance()->mainLoop(static_cast<float>(dt));
}

void EngineHarness::advance(double seconds)
{
    // Rounds to the nearest frame: 0.3 s gives 18 frames, 0.01 s gives 1, and 0.005 s gives none.
    long frames = std::lround(seconds / kFrame);
    for (long i = 0; i < frames; ++i) frame(kFrame);
}

void EngineHarness::runScene(Scene* scene)
{
    Director::getInstance()->runWithScene(scene);
    frame();
}

Scene* EngineHarness::runningScene() const { return Director::getInstance()->getRunningScene(); }

void EngineHarness::touchDown(int id, Vec2 p) { Director::getInstance()->getTouchDispatcher()->touchBegan(id, p); }
void EngineHarness::touchMove(int id, Vec2 p) { Director::getInstance()->getTouchDispatcher()->touchMoved(id, p); }
void EngineHarness::touchUp(int id, Vec2 p) { Director::getInstance()->getTouchDispatcher()->touchEnded(id, p); }

void EngineHarness::tap(Vec2 p)
{
    touchDown(0, p);
    frame();
    touchUp(0, p);
    frame();
}

void EngineHarness::drag(Vec2 from, Vec2 to, double seconds, int id)
{
    touchDown(id, from);
    frame();
    // At least one step, so a drag of zero seconds still moves and the division below is never by
    // zero. For 0.1 s there are 6 steps, with t going from 1/6 to exactly 1, which puts the last
    // move on `to`.
    long steps = std::max(1L, std::lround(seconds / kFrame));
    for (long i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(steps);
        touchMove(id, from + (to - from) * t);
        frame();
    }
    touchUp(id, to);
    frame();
}

Node* EngineHarness::nodeByTagPath(std::initializer_list<int> tags) const
{
    Node* node = runningScene();
    for (int tag : tags) {
        // A missing link ends the walk with null. An empty tag list gives the running scene
        // itself.
        if (!node) return nullptr;
        node = node->getChildByTag(tag);
    }
    return node;
}

Node* EngineHarness::findByTag(int tag, Node* root) const
{
    if (!root) root = runningScene();
    if (!root) return nullptr;
    // Each child is tested before its own subtree, and that subtree before the next sibling. The
    // root's own tag is not tested.
    for (Node* child : root->getChildren()) {
        if (child->getTag() == tag) return child;
        if (Node* found = findByTag(tag, child)) return found;
    }
    return nullptr;
}

Node* EngineHarness::nodeNamed(std::string_view path) const { return testsupport::nodeNamed(runningScene(), path); }

RecordingAudioEngine& EngineHarness::audio() const
{
    // The cast is unchecked: the installed audio engine must be the recording one.
    return *static_cast<RecordingAudioEngine*>(AudioEngine::getInstance());
}

int EngineHarness::countLog(const std::string& fragment) const
{
    // Workers may be appending, hence the lock. A line counts once however often it holds the
    // fragment.
    std::lock_guard<std::mutex> lock(*_linesMutex);
    int n = 0;
    for (const auto& line : *_logLines)
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

int EngineHarness::countTrace(const std::string& fragment) const
{
    std::lock_guard<std::mutex> lock(*_linesMutex);
    int n = 0;
    for (const auto& line : *_traceLines)
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

} // namespace testsupport
