#pragma once
// Runs a progress timer's percentage from one value to another over a
// duration. On a node that is not a progress timer it does nothing (one
// log line when it starts).

#include "engine/actions/ActionInterval.h"

namespace engine {

class ProgressTimer;

class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);
    bool init(float duration, float fromPercentage, float toPercentage);
    const char* getDescription() const override { return "ProgressFromTo"; }

    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressFromTo* clone() const override;
    // From the end value back to the start value.
    ProgressFromTo* reverse() const override;

    float getFrom() const { return _from; }
    float getTo() const { return _to; }

private:
    ProgressFromTo() = default;

    float _from = 0, _to = 100;
    ProgressTimer* _timer = nullptr;   // the target, when it is a progress timer
};

} // namespace engine
