/*
 * Runs the frame loop: work queued from other threads, the pending scene swap, the clock and
 * scheduler, drawing, then the autorelease pool. While a scene is running, replaceScene() just
 * records the request in _nextScene and swapScene() carries it out at the next frame; a transition
 * then stays the running scene until finishTransition() puts its incoming scene in place. The
 * resolution setters feed applyPolicy(), whose scales the visible-area and touch conversions
 * divide by.
 */
#include "engine/director/Director.h"

#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Scene.h"
#include "engine/scheduler/Scheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {

namespace {
// Read from other threads (the HTTP worker, Java threads), written on the
// main thread.
std::atomic<Director*> gDirector{nullptr};

// Work handed over from other threads before or between directors.
std::mutex gEarlyMutex;
std::vector<std::function<void()>> gEarlyQueue;

// Empties the queue in one exchange under the lock. The functions then run unlocked, so they may
// queue more work without deadlock; that work waits for the next frame.
std::vector<std::function<void()>> takeEarlyQueue()
{
    std::lock_guard<std::mutex> lock(gEarlyMutex);
    return std::exchange(gEarlyQueue, {});
}

// Label for log and trace lines. An unnamed plain scene is described by its first child, an
// unnamed transition by itself.
std::string sceneLabel(Scene* scene)
{
    if (!scene) return "none";
    if (!scene->getName().empty()) return scene->getName();
    if (scene->isTransition()) return scene->getDescription();
    const auto& children = scene->getChildren();
    if (!children.empty()) return children.front()->getDescription();
    return scene->getDescription();
}
}

Director* Director::getInstance()
{
    Director* director = gDirector.load(std::memory_order_acquire);
    if (!director) {
        director = new Director();
        // The release store pairs with the acquire loads: a thread that sees the pointer also sees
        // the finished director.
        gDirector.store(director, std::memory_order_release);
    }
    return director;
}

Director* Director::getInstanceIfExists() { return gDirector.load(std::memory_order_acquire); }

void Director::queueOnMainThread(std::function<void()> fn)
{
    if (!fn) return;
    std::lock_guard<std::mutex> lock(gEarlyMutex);
    gEarlyQueue.push_back(std::move(fn));
}

// The order matters: the scene exits and cleans up while the scheduler, action manager and touch
// dispatcher still exist, and the pool is drained before the director is deleted.
void Director::resetInstance()
{
    Director* director = gDirector.load(std::memory_order_acquire);
    if (!director) return;
    if (Scene* running = director->_runningScene.get()) {
        // Keeps the scene alive through its callbacks and the reset of _runningScene; the matching
        // release below may destroy it.
        running->retain();
        if (running->isTransition()) running->abortTransition();
        running->onExitTransitionDidStart();
        running->onExit();
        running->cleanup();
        director->_runningScene.reset();
        running->release();
    }
    director->_nextScene.reset();
    director->_actionManager->removeAllActions();
    director->_scheduler->cancelPendingMainThreadFunctions();
    takeEarlyQueue();
    AutoreleasePool::current().clear();
    // Cleared before the delete, so destructors run by it get null from getInstanceIfExists().
    gDirector.store(nullptr, std::memory_order_release);
    delete director;
    // The clock set by the constructor captures the director; left installed, it would make the
    // next trace line read freed memory.
    setTraceTimeSource(nullptr);
}

Director::Director()
    : _scheduler(std::make_unique<Scheduler>()),
      _actionManager(std::make_unique<ActionManager>()),
      _touchDispatcher(std::make_unique<TouchDispatcher>())
{
    ActionManager* actions = _actionManager.get();
    _scheduler->scheduleUpdate(actions, Scheduler::PRIORITY_SYSTEM, false, [actions](float dt) { actions->update(dt); });
    setTraceTimeSource([this] { return _totalTime; });
    applyPolicy();
}

Director::~Director()
{
    // Members are destroyed in reverse order of declaration, the action manager before the
    // scheduler, so the timers, one of which holds a raw pointer to that manager, are dropped
    // first.
    _scheduler->unscheduleAll();
}

// Resolution --------------------------------------------------------------------

void Director::setFrameSize(const Size& pixels)
{
    // A frame without area would give a scale of 0 and infinite or NaN sizes.
    if (!(pixels.width >= 1 && pixels.height >= 1) || !std::isfinite(pixels.width) || !std::isfinite(pixels.height)) {
        log("Director::setFrameSize: a frame of %gx%g pixels is refused (both sides must be at least 1); "
            "keeping %gx%g",
            pixels.width, pixels.height, _frameSize.width, _frameSize.height);
        return;
    }
    _frameSize = pixels;
    applyPolicy();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    // The negated test also refuses NaN, since comparisons with NaN are false.
    if (!(width > 0 && height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        log("Director::setDesignResolutionSize: invalid size %gx%g ignored", width, height);
        return;
    }
    _designSize = Size(width, height);
    _policy = policy;
    applyPolicy();
}

// For a 640x1136 design in a 1280x1704 frame, sx is 2 and sy is 1.5: NoBorder uses 2 on both axes,
// ShowAll 1.5 on both, ExactFit 2 and 1.5.
void Director::applyPolicy()
{
    float sx = _frameSize.width / _designSize.width;
    float sy = _frameSize.height / _designSize.height;
    switch (_policy) {
    case ResolutionPolicy::NoBorder: _scaleX = _scaleY = std::max(sx, sy); break;
    case ResolutionPolicy::ShowAll: _scaleX = _scaleY = std::min(sx, sy); break;
    case ResolutionPolicy::ExactFit: _scaleX = sx; _scaleY = sy; break;
    }
}

Size Director::getVisibleSize() const
{
    // A 1280x1704 frame at scale 2 shows 640x852 points of a 640x1136 design.
    if (_policy == ResolutionPolicy::NoBorder) return Size(_frameSize.width / _scaleX, _frameSize.height / _scaleY);
    return _designSize;
}

Vec2 Director::getVisibleOrigin() const
{
    if (_policy != ResolutionPolicy::NoBorder) return Vec2();
    Size visible = getVisibleSize();
    // The crop is split evenly between opposite sides: with 852 of 1136 points visible, y starts
    // at 142.
    return Vec2((_designSize.width - visible.width) / 2, (_designSize.height - visible.height) / 2);
}

Vec2 Director::convertFramePixelToPoint(const Vec2& pixel) const
{
    // The offsets are borders in pixels, positive for ShowAll and negative where NoBorder crops.
    // With a 640x1136 design at scale 2 in a 1280x1704 frame, offsetY is -284, so the bottom pixel
    // edge y = 1704 maps to (0 + 284) / 2 = 142, which matches getVisibleOrigin().
    float offsetX = (_frameSize.width - _designSize.width * _scaleX) / 2;
    float offsetY = (_frameSize.height - _designSize.height * _scaleY) / 2;
    return Vec2((pixel.x - offsetX) / _scaleX, (_frameSize.height - pixel.y - offsetY) / _scaleY);
}

// Scenes ------------------------------------------------------------------------

void Director::runWithScene(Scene* scene)
{
    if (!scene) {
        log("Director::runWithScene: null scene");
        return;
    }
    if (_runningScene) {
        log("Director::runWithScene: a scene is already running; replacing it");
        replaceScene(scene);
        return;
    }
    // Set before onEnter, so a replaceScene() called from there finds a running scene and waits
    // for the next frame.
    _runningScene = scene;
    trace("scene", "run " + sceneLabel(scene));
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
}

void Director::replaceScene(Scene* scene)
{
    if (!scene) {
        log("Director::replaceScene: null scene");
        return;
    }
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    // Holds the displaced scene until its cleanup is done. The new scene is stored first because
    // discardPendingScene() checks against _nextScene; asking for the same scene twice discards
    // nothing.
    RefPtr<Scene> dropped = std::move(_nextScene);
    _nextScene = scene;
    if (dropped && dropped.get() != scene) discardPendingScene(dropped.get());
}

void Director::discardPendingScene(Scene* dropped)
{
    // A second change before the swap (the director stopped in the
    // background, or two taps in one frame): the first scene never runs, so
    // it ends here what its set-up started, unless a scene still to be
    // shown is part of it.
    log("Director::replaceScene: a scene change was already pending; the change to %s is dropped",
        sceneLabel(dropped->scenesItRuns().back()).c_str());
    // True if the candidate is among the scenes run by the running or the newly pending scene, so
    // a scene reused by the new change is not cleaned up.
    auto willRun = [this](Scene* candidate) {
        for (Scene* owner : {_runningScene.get(), _nextScene.get()}) {
            if (!owner) continue;
            for (Scene* shown : owner->scenesItRuns())
                if (shown == candidate) return true;
        }
        return false;
    };
    for (Scene* part : dropped->scenesItRuns())
        if (part && !willRun(part)) part->cleanup();
}

void Director::swapScene()
{
    // Emptied before the callbacks below, so a replaceScene() made in one of them is kept as a new
    // request for the next frame.
    RefPtr<Scene> next = std::move(_nextScene);
    _nextScene.reset();
    RefPtr<Scene> old = _runningScene;

    if (old) {
        if (old->isTransition()) {
            // Replaced before it ended: it ends its own scenes.
            old->abortTransition();
            old->onExit();
            old->cleanup();
        } else if (!next->isTransition()) {
            // Plain scene to plain scene. When a transition follows a plain scene neither branch
            // runs: the old scene stays entered as the outgoing scene, and finishTransition() ends
            // it.
            old->onExitTransitionDidStart();
            old->onExit();
            old->cleanup();
        }
    }

    _runningScene = next;
    trace("scene", "replace " + sceneLabel(old.get()) + " -> " + sceneLabel(next.get()));
    // Must come before onEnter, so the transition knows its outgoing scene by then. An aborted
    // transition has already ended its own scenes, so null is passed in its place.
    if (next->isTransition()) next->setOutgoingScene(old && !old->isTransition() ? old.get() : nullptr);
    next->onEnter();
    next->onEnterTransitionDidFinish();
    // The old scene is released here unless the transition holds it.
}

void Director::finishTransition(Scene* transition, Scene* incoming, Scene* outgoing)
{
    // A transition that is no longer the running scene is ignored, so a late call cannot end
    // scenes twice or bring back a replaced one.
    if (_runningScene.get() != transition) return;
    // Keep the transition alive until the end of the frame: we are inside
    // its own timer callback.
    transition->retain();
    transition->autorelease();
    // Local references keep both scenes alive whatever the callbacks below release.
    RefPtr<Scene> in(incoming);
    RefPtr<Scene> out(outgoing);

    _runningScene = incoming;
    trace("scene", "entered " + sceneLabel(incoming));
    if (out) {
        out->onExit();
        out->cleanup();
    }
    transition->onExit();
    transition->cleanup();
    // Touches are on again before the incoming scene hears that its entry has finished.
    _touchDispatcher->setDispatchEvents(true);
    if (in) in->onEnterTransitionDidFinish();
}

// Frame loop ---------------------------------------------------------------------

void Director::mainLoop(float dt)
{
    if (!_animating) {
        // While stopped, the clock, the queued functions and a pending scene all wait for
        // startAnimation().
        AutoreleasePool::current().clear();
        return;
    }
    // Handed over from other threads, in the order they came, ahead of
    // this frame's own queue.
    for (auto& fn : takeEarlyQueue()) fn();
    // Swapping before the update means the new scene is updated and drawn in this same frame.
    if (_nextScene) swapScene();
    _totalTime += dt;
    ++_totalFrames;
    _scheduler->update(dt);
    drawScene();
    // Drained last, so objects autoreleased during the frame last through its drawing.
    AutoreleasePool::current().clear();
}

void Director::drawScene()
{
    // Without a hook nothing is drawn; the hook gets null when no scene is running.
    if (_renderHook) _renderHook(_runningScene.get());
}

void Director::startAnimation() { _animating = true; }
void Director::stopAnimation() { _animating = false; }

void Director::runOnMainThread(std::function<void()> fn) { _scheduler->runOnMainThread(std::move(fn)); }

} // namespace engine
