#pragma once
// The base of every timed change of a node: moves, fades, sequences,
// callbacks.
//
// An action runs on one target at a time. The action manager calls
// startWithTarget() when it is run, step(dt) once per frame, and stop()
// when it is done or removed. update(t) applies the state at the fraction
// t of the action's time (0 = start, 1 = end); composite actions drive
// their parts through it.
//
// Timing: elapsed time is kept in double and an action counts as finished
// within kTimeEpsilon of its duration, so sixty frames of 1/60 s finish a
// 1 s action in the sixtieth frame whatever the rounding of each dt.
//
// clone() gives a fresh, unstarted copy; reverse() an action that plays
// this one backwards, or null (logged) where that has no meaning.

#include "engine/base/Ref.h"

namespace engine {

class Node;
class ActionManager;

// One microsecond: far below a frame, far above float rounding of the
// durations the game uses.
inline constexpr double kTimeEpsilon = 1e-6;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual Action* clone() const = 0;
    virtual Action* reverse() const;

    virtual void startWithTarget(Node* target);
    // Forgets the target; a composite also stops the part that runs.
    virtual void stop();
    // Advances by dt seconds of the action's own time.
    virtual void step(float dt) = 0;
    virtual void update(float t);
    virtual bool isDone() const = 0;

    // The node the action runs on now (null once stopped).
    Node* getTarget() const { return _target; }
    // The node it last started on, kept after stop().
    Node* getOriginalTarget() const { return _originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

    // Class name for log lines and tests.
    virtual const char* getDescription() const { return "Action"; }

protected:
    Action() = default;
    ~Action() override = default;

    // Changes on every start and stop. A composite notes it before running
    // a part and leaves the pass when it changed: a callback in that part
    // stopped (or restarted) the whole action.
    unsigned int runGeneration() const { return _generation; }

    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;

private:
    friend class ActionManager;
    unsigned int _generation = 0;
    bool _inManager = false;   // running under an action manager
};

// An action with a length in seconds (0 for instant actions).
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    // Only meaningful before the action starts.
    void setDuration(float duration);

    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override;

    // True for actions that never end (RepeatForever); they cannot be a
    // part of a sequence, spawn, repeat or ease.
    virtual bool isForever() const { return false; }

protected:
    FiniteTimeAction() = default;
    ~FiniteTimeAction() override = default;

    float _duration = 0;
};

} // namespace engine
