#pragma once
// Plays an interval action at a rate: the inner action advances by
// dt × speed each frame. The rate may change while it runs; at 0 the
// inner action holds still (the paused fades of the wiping tools).

#include "engine/actions/ActionInterval.h"

namespace engine {

class Speed : public Action {
public:
    // Null (logged) for a null action.
    static Speed* create(ActionInterval* action, float speed);
    const char* getDescription() const override { return "Speed"; }

    float getSpeed() const { return _speed; }
    void setSpeed(float speed) { _speed = speed; }
    ActionInterval* getInnerAction() const { return _inner.get(); }

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override;
    Speed* clone() const override;
    // The reversed inner action at the same rate.
    Speed* reverse() const override;

private:
    Speed() = default;

    RefPtr<ActionInterval> _inner;
    float _speed = 1;
};

} // namespace engine
