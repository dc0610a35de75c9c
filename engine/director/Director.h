#pragma once
// The director: frame and design resolution, the running scene and scene
// changes, the frame loop, and the services every node reaches (scheduler,
// action manager, touch dispatcher).
//
// Scene changes: replaceScene() takes effect at the start of the next
// frame; the code after the call still runs. Without a transition the old
// scene gets onExitTransitionDidStart, onExit and cleanup, then the new one
// onEnter and onEnterTransitionDidFinish. With a transition scene see
// TransitionFade.h. A second replaceScene() before the swap wins; the scene
// it displaces never runs and gets its cleanup() (a transition's incoming
// scene too) unless a scene still to be shown contains it.

#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"

#include <functional>
#include <memory>

namespace engine {

class ActionManager;
class Node;
class Scene;
class Scheduler;
class TouchDispatcher;

enum class ResolutionPolicy {
    NoBorder,   // fill the frame, crop what overflows
    ShowAll,    // fit inside the frame, with borders
    ExactFit,   // stretch
};

class Director {
public:
    static Director* getInstance();
    // The director if one exists now (never creates one); for destructors.
    static Director* getInstanceIfExists();
    // Ends the running scene (with exit and clean-up), drops every service
    // and starts afresh; used by the hosts at exit and by tests between cases.
    static void resetInstance();

    // Frame (pixels) and design resolution --------------------------------
    // A frame with a side under 1 pixel (or not finite) is refused with a
    // log line and the frame kept; so is a design size without area.
    void setFrameSize(const Size& pixels);
    const Size& getFrameSize() const { return _frameSize; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The design size ("win size") in points.
    const Size& getWinSize() const { return _designSize; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // Frame pixels per design point on each axis.
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    void setContentScaleFactor(float factor) { _contentScaleFactor = factor; }
    float getContentScaleFactor() const { return _contentScaleFactor; }
    // Converts a point in frame pixels (origin top-left, y down) to design points.
    Vec2 convertFramePixelToPoint(const Vec2& pixel) const;

    // Scenes ------------------------------------------------------------------
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene.get(); }
    // True between replaceScene() and the swap at the next frame.
    bool hasPendingScene() const { return static_cast<bool>(_nextScene); }
    // Called by a transition when it finished; swaps in its incoming scene.
    void finishTransition(Scene* transition, Scene* incoming, Scene* outgoing);

    // Frame loop --------------------------------------------------------------
    // One frame of dt seconds: queued main-thread functions, the scene swap,
    // scheduler (actions first), the render hook, then the autorelease pool.
    // Does nothing but drain the pool while the animation is stopped.
    void mainLoop(float dt);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return _animating; }
    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    double getAnimationInterval() const { return _animationInterval; }
    void setDisplayStats(bool) {}
    // Simulated seconds and frames since the director was created.
    double getTotalTime() const { return _totalTime; }
    unsigned long long getTotalFrames() const { return _totalFrames; }

    using RenderHook = std::function<void(Scene* runningScene)>;
    void setRenderHook(RenderHook hook) { _renderHook = std::move(hook); }
    // Draws the running scene through the render hook now.
    void drawScene();

    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }
    TouchDispatcher* getTouchDispatcher() const { return _touchDispatcher.get(); }
    // Safe from any thread: fn runs on the main thread at the next frame.
    void runOnMainThread(std::function<void()> fn);
    // Safe from any thread, with or without a director and without reading
    // the director from that thread: fn runs on the main thread at the next
    // frame of the running director, the first one if none exists yet (a
    // report from the platform at start). Dropped by resetInstance().
    static void queueOnMainThread(std::function<void()> fn);


    ~Director();

private:
    Director();
    void applyPolicy();
    void swapScene();
    void discardPendingScene(Scene* dropped);

    Size _frameSize{640, 1136};
    Size _designSize{640, 1136};
    ResolutionPolicy _policy = ResolutionPolicy::NoBorder;
    float _scaleX = 1, _scaleY = 1;
    float _contentScaleFactor = 1;

    RefPtr<Scene> _runningScene;
    RefPtr<Scene> _nextScene;

    bool _animating = true;
    double _animationInterval = 1.0 / 60;
    double _totalTime = 0;
    unsigned long long _totalFrames = 0;
    RenderHook _renderHook;

    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<ActionManager> _actionManager;
    std::unique_ptr<TouchDispatcher> _touchDispatcher;
};

} // namespace engine
