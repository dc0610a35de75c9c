#pragma once
// Actions that happen at once: callbacks, showing and hiding, placing,
// flipping, removal. Run alone they act in the next frame's update; in a
// sequence they act in the update in which the part before them ends.
// The family lives in one header: each is a line or two of behaviour.

#include "engine/actions/Action.h"
#include "engine/base/Geometry.h"

#include <functional>

namespace engine {

class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    // Acts once (update(1)) and is done.
    void step(float dt) override;
    bool isDone() const override { return _done; }
    ActionInstant* clone() const override = 0;
    ActionInstant* reverse() const override;

protected:
    ActionInstant() = default;
    ~ActionInstant() override = default;

private:
    bool _done = false;
};

// Calls a function. The function may stop this action, every action of
// its node or of others, remove its node, or replace the scene.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> function);
    const char* getDescription() const override { return "CallFunc"; }
    void update(float t) override;
    CallFunc* clone() const override;
    CallFunc* reverse() const override { return clone(); }

private:
    CallFunc() = default;
    std::function<void()> _function;
};

// Calls a function with the node the action runs on.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> function);
    const char* getDescription() const override { return "CallFuncN"; }
    void update(float t) override;
    CallFuncN* clone() const override;
    CallFuncN* reverse() const override { return clone(); }

private:
    CallFuncN() = default;
    std::function<void(Node*)> _function;
};

class Show : public ActionInstant {
public:
    static Show* create();
    const char* getDescription() const override { return "Show"; }
    void update(float t) override;
    Show* clone() const override { return create(); }
    ActionInstant* reverse() const override;

private:
    Show() = default;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    const char* getDescription() const override { return "Hide"; }
    void update(float t) override;
    Hide* clone() const override { return create(); }
    ActionInstant* reverse() const override;

private:
    Hide() = default;
};

// Puts the node at a position.
class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    const char* getDescription() const override { return "Place"; }
    void update(float t) override;
    Place* clone() const override { return create(_position); }

private:
    Place() = default;
    Vec2 _position;
};

// Mirrors a sprite horizontally (or not); on other nodes it logs and does
// nothing.
class FlipX : public ActionInstant {
public:
    static FlipX* create(bool flipped);
    const char* getDescription() const override { return "FlipX"; }
    void update(float t) override;
    FlipX* clone() const override { return create(_flipped); }
    FlipX* reverse() const override { return create(!_flipped); }

private:
    FlipX() = default;
    bool _flipped = false;
};

// Takes the node out of its parent (with clean-up by default, which stops
// its actions and timers).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    const char* getDescription() const override { return "RemoveSelf"; }
    void update(float t) override;
    RemoveSelf* clone() const override { return create(_cleanup); }

private:
    RemoveSelf() = default;
    bool _cleanup = true;
};

} // namespace engine
