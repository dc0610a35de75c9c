#pragma once
// A treatment that several patients share, as a unit a level composes: the
// level makes it with its own pictures, tags and counts and adds it to the
// scene (TreatmentScene::addMechanism), which then hands it every touch,
// frame, tool event and the clean-up. Each hook runs after the scene's own
// shared step for that event and before the level's hook; a hook that
// returns true ends the scene's handling of that touch.
//
// Hooks run only while the scene is live (never after its clean-up).

#include "engine/base/Geometry.h"

class TreatmentScene;

class TreatmentMechanism {
public:
    explicit TreatmentMechanism(TreatmentScene& scene) : _scene(scene) {}
    virtual ~TreatmentMechanism() = default;
    TreatmentMechanism(const TreatmentMechanism&) = delete;
    TreatmentMechanism& operator=(const TreatmentMechanism&) = delete;

    // A touch began / moved / ended while the mode is not busy (before the
    // tray is looked at, before the tool follows the finger, before the
    // tool's release). True: the scene stops there.
    virtual bool touchBegan(const engine::Vec2&) { return false; }
    virtual bool touchMoved(const engine::Vec2&) { return false; }
    virtual bool touchEnded(const engine::Vec2&) { return false; }

    // The tool with `tag` was taken from the tray / moved with the finger /
    // let go (before it flies back).
    virtual void toolPicked(int) {}
    virtual void toolMoved(int, const engine::Vec2&) {}
    virtual void toolReleased(int) {}

    virtual void update(float) {}
    // The scene is leaving: stop, and drop what is retained.
    virtual void cleanup() {}

protected:
    TreatmentScene& _scene;
};
