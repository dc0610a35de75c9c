/*
 * Declares the wrapper that puts a time fraction through a curve before an inner action sees it,
 * and one small class per curve. ActionEase holds the inner action and the shared start, stop and
 * update; a leaf adds ease(), which update() calls on each pass, plus its factory, copy and
 * reverse. Two middle classes store the one number that some curves need, a rate or a period.
 * Leaves can only be made through their create(), so one that a caller holds has passed
 * initWithAction and has an inner action.
 */
#pragma once
// Eased actions: each wraps an interval action and feeds it the time
// fraction through one curve of Ease.h, so the wrapped action keeps its
// duration and end value but changes its pace. Reversed, an "in" ease
// becomes the "out" ease of the reversed inner action (and the other way
// round); "in-out" stays "in-out". The family lives in one header: every
// member is the base plus its curve.

#include "engine/actions/ActionInterval.h"
#include "engine/actions/Ease.h"

namespace engine {

// The part shared by the whole family. A new ease needs a curve in ease(), a create(), a clone()
// of its own type and a reverse() that names its partner.
class ActionEase : public ActionInterval {
public:
    // False (logged) for a null or never-ending action.
    bool initWithAction(ActionInterval* action);

    // Starts the wrapper and then the inner action on the same node, so one inner action must not
    // be running elsewhere at the time.
    void startWithTarget(Node* target) override;
    void stop() override;
    // Passes ease(t), not t, to the inner action; subclasses change the pace by overriding ease()
    // and leave this alone.
    void update(float t) override;
    ActionEase* clone() const override = 0;
    // Typed as the base because the reverse is often another class: an EaseSineIn gives an
    // EaseSineOut. clone() can be narrowed to the leaf's own type.
    ActionEase* reverse() const override = 0;

    // Borrowed: the wrapper keeps its own reference, and a caller that outlives it must retain the
    // action.
    ActionInterval* getInnerAction() const { return _inner.get(); }
    // The curve, exposed for tests and for callers that ease by hand.
    virtual float ease(float t) const = 0;

protected:
    ActionEase() = default;
    ~ActionEase() override = default;

    // Set only after the checks in initWithAction have passed. startWithTarget, stop, update,
    // clone and reverse use it without a null test, so it must not be cleared while the wrapper is
    // in use.
    RefPtr<ActionInterval> _inner;
};

// Curves with a rate: t^rate and its relatives.
class EaseRateAction : public ActionEase {
public:
    // Hides the one-argument version of ActionEase, so a leaf of this family cannot be wrapped
    // without a rate by mistake: the call would not compile.
    bool initWithAction(ActionInterval* action, float rate);
    float getRate() const { return _rate; }
    // Takes effect at the next update, even in a running action, because the curve reads the rate
    // on each call. Unlike initWithAction it logs nothing for a rate that is not above 0.
    void setRate(float rate) { _rate = rate; }

protected:
    EaseRateAction() = default;
    // Replaced by initWithAction; until then 1 stands for the linear curve, as t^1 = t.
    float _rate = 1;
};

// Elastic curves with a period (0.3 unless given).
class EaseElastic : public ActionEase {
public:
    // Stores the period as given, without a check or a log line; it stays at the default if the
    // inner action is refused.
    bool initWithAction(ActionInterval* action, float period);
    float getPeriod() const { return _period; }
    // Like the rate, it is read on each call of the curve, so a running action changes its shape
    // at once.
    void setPeriod(float period) { _period = period; }

protected:
    EaseElastic() = default;
    float _period = engine::ease::kDefaultElasticPeriod;
};

// The simplest form of a leaf, with no number of its own; the sine, exponential, back and bounce
// classes share this layout.
class EaseSineIn : public ActionEase {
public:
    // Null if the inner action is null or never ends; otherwise autoreleased.
    static EaseSineIn* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseSineIn"; }
    // Depends on t alone, so it can be called by hand at any time, before the start or after the
    // stop, without disturbing a run.
    float ease(float t) const override { return engine::ease::sineIn(t); }
    EaseSineIn* clone() const override;
    ActionEase* reverse() const override;

private:
    // Private, so that an object without an inner action cannot be made from outside.
    EaseSineIn() = default;
};

class EaseSineOut : public ActionEase {
public:
    static EaseSineOut* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseSineOut"; }
    float ease(float t) const override { return engine::ease::sineOut(t); }
    EaseSineOut* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseSineOut() = default;
};

class EaseSineInOut : public ActionEase {
public:
    static EaseSineInOut* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseSineInOut"; }
    float ease(float t) const override { return engine::ease::sineInOut(t); }
    EaseSineInOut* clone() const override;
    // Gives an EaseSineInOut again, around the reversed inner action.
    ActionEase* reverse() const override;

private:
    EaseSineInOut() = default;
};

// Partner of EaseExponentialOut: each one's reverse() makes the other, so a change to one curve
// needs the matching change in its partner.
class EaseExponentialIn : public ActionEase {
public:
    static EaseExponentialIn* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseExponentialIn"; }
    float ease(float t) const override { return engine::ease::exponentialIn(t); }
    EaseExponentialIn* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseExponentialIn() = default;
};

class EaseExponentialOut : public ActionEase {
public:
    static EaseExponentialOut* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseExponentialOut"; }
    float ease(float t) const override { return engine::ease::exponentialOut(t); }
    EaseExponentialOut* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseExponentialOut() = default;
};

class EaseExponentialInOut : public ActionEase {
public:
    static EaseExponentialInOut* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseExponentialInOut"; }
    float ease(float t) const override { return engine::ease::exponentialInOut(t); }
    EaseExponentialInOut* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseExponentialInOut() = default;
};

// The standard back-in curve dips below 0 near the start, so the inner action is asked for a state
// before its own beginning and must accept such a t.
class EaseBackIn : public ActionEase {
public:
    static EaseBackIn* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseBackIn"; }
    float ease(float t) const override { return engine::ease::backIn(t); }
    EaseBackIn* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseBackIn() = default;
};

// Mirror of EaseBackIn: the standard curve rises above 1 before it settles, which carries the
// inner action past its end value for a while.
class EaseBackOut : public ActionEase {
public:
    static EaseBackOut* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseBackOut"; }
    float ease(float t) const override { return engine::ease::backOut(t); }
    EaseBackOut* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseBackOut() = default;
};

class EaseBackInOut : public ActionEase {
public:
    static EaseBackInOut* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseBackInOut"; }
    float ease(float t) const override { return engine::ease::backInOut(t); }
    EaseBackInOut* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseBackInOut() = default;
};

// A bounce goes back and forth, so the inner action receives fractions that fall as well as rise;
// it must not count on t growing from call to call.
class EaseBounceIn : public ActionEase {
public:
    static EaseBounceIn* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseBounceIn"; }
    float ease(float t) const override { return engine::ease::bounceIn(t); }
    EaseBounceIn* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseBounceIn() = default;
};

class EaseBounceOut : public ActionEase {
public:
    static EaseBounceOut* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseBounceOut"; }
    float ease(float t) const override { return engine::ease::bounceOut(t); }
    EaseBounceOut* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseBounceOut() = default;
};

class EaseBounceInOut : public ActionEase {
public:
    static EaseBounceInOut* create(ActionInterval* action);
    const char* getDescription() const override { return "EaseBounceInOut"; }
    float ease(float t) const override { return engine::ease::bounceInOut(t); }
    EaseBounceInOut* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseBounceInOut() = default;
};

class EaseElasticIn : public EaseElastic {
public:
    // Without a period the shared default applies. clone() and reverse() hand over the current one
    // instead.
    static EaseElasticIn* create(ActionInterval* action, float period = engine::ease::kDefaultElasticPeriod);
    const char* getDescription() const override { return "EaseElasticIn"; }
    // The one difference from the plain leaves: the stored period goes to the curve along with t.
    float ease(float t) const override { return engine::ease::elasticIn(t, _period); }
    EaseElasticIn* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseElasticIn() = default;
};

class EaseElasticOut : public EaseElastic {
public:
    static EaseElasticOut* create(ActionInterval* action, float period = engine::ease::kDefaultElasticPeriod);
    const char* getDescription() const override { return "EaseElasticOut"; }
    float ease(float t) const override { return engine::ease::elasticOut(t, _period); }
    EaseElasticOut* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseElasticOut() = default;
};

class EaseElasticInOut : public EaseElastic {
public:
    static EaseElasticInOut* create(ActionInterval* action, float period = engine::ease::kDefaultElasticPeriod);
    const char* getDescription() const override { return "EaseElasticInOut"; }
    float ease(float t) const override { return engine::ease::elasticInOut(t, _period); }
    EaseElasticInOut* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseElasticInOut() = default;
};

// With rate 2 the curve t^rate gives 0.25 at t = 0.5: after half the time the inner action is a
// quarter done, and it makes up the rest in the second half.
class EaseIn : public EaseRateAction {
public:
    // The rate has no default, unlike the elastic period, so each caller has to choose one.
    static EaseIn* create(ActionInterval* action, float rate);
    const char* getDescription() const override { return "EaseIn"; }
    float ease(float t) const override { return engine::ease::rateIn(t, _rate); }
    EaseIn* clone() const override;
    ActionEase* reverse() const override;

private:
    EaseIn() = default;
};

class EaseOut : public EaseRateAction {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    const char* getDescription() const override { return "EaseOut"; }
    float ease(float t) const override { return engine::ease::rateOut(t, _rate); }
    EaseOut* clone() const override;
    // Swaps to EaseIn with the same rate, not with 1 / rate.
    ActionEase* reverse() const override;

private:
    EaseOut() = default;
};

class EaseInOut : public EaseRateAction {
public:
    static EaseInOut* create(ActionInterval* action, float rate);
    const char* getDescription() const override { return "EaseInOut"; }
    float ease(float t) const override { return engine::ease::rateInOut(t, _rate); }
    EaseInOut* clone() const override;
    // Keeps both class and rate; only the inner action is reversed.
    ActionEase* reverse() const override;

private:
    EaseInOut() = default;
};

} // namespace engine
