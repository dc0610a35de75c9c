#pragma once
// Runs a progress timer's percentage from wherever it is when the action
// starts to a value. On a node that is not a progress timer it does
// nothing (one log line when it starts).

#include "engine/actions/ActionInterval.h"

namespace engine {

class ProgressTimer;

class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float toPercentage);
    bool init(float duration, float toPercentage);
    const char* getDescription() const override { return "ProgressTo"; }

    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressTo* clone() const override;

    float getTo() const { return _to; }

private:
    ProgressTo() = default;

    float _from = 0, _to = 100;
    ProgressTimer* _timer = nullptr;
};

} // namespace engine
