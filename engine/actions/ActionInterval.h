#pragma once
// Actions that take time: the timing base, the ways of combining actions
// (Sequence, Spawn, Repeat, RepeatForever) and the changes of one node
// property (move, scale, rotate, fade, tint, jump, wait). The family lives
// in one header because each member is a few lines over the same base.
//
// Timing rules the screens rely on:
// - An action first advances in the frame after it was run, by that
//   frame's whole dt.
// - A sequence lasts the sum of its parts. A part starts in the update in
//   which its predecessor ends, and time left over in that update carries
//   into it; an instant part (a callback) fires in that same update.
// - "To" actions start from the value the node has when they start (in a
//   sequence: when their turn comes). Every action leaves its exact end
//   value when it finishes.
// - "By" moves and jumps add to whatever else moves the node meanwhile, so
//   a jump and a move can run on one node at once.
// - Repeat(n) runs its part exactly n times; RepeatForever never ends and
//   carries leftover time into the next round (a frame longer than a whole
//   round skips the rounds it spans instead of firing them at once).

#include "engine/actions/Action.h"
#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace engine {

class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float duration);

    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override;

    // Seconds of the action's own time since it started.
    double getElapsed() const { return _elapsed; }

protected:
    ActionInterval() = default;
    ~ActionInterval() override = default;

    // Fraction of the duration reached: 1 once finished (and for an action
    // of no length).
    float progress() const;

    double _elapsed = 0;
};

// Runs its parts one after the other.
class Sequence : public ActionInterval {
public:
    // Null (logged) when a part is null or never ends.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    const char* getDescription() const override { return "Sequence"; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    Sequence* clone() const override;
    // The reversed parts in reverse order.
    Sequence* reverse() const override;

    std::size_t getActionCount() const { return _actions.size(); }

private:
    Sequence() = default;

    double startOf(std::size_t index) const { return index == 0 ? 0.0 : _ends[index - 1]; }
    void advanceTo(double time);

    std::vector<RefPtr<FiniteTimeAction>> _actions;
    std::vector<double> _ends;      // end time of each part
    std::size_t _current = 0;       // the part running or next to start
    bool _currentStarted = false;
};

// Runs its parts side by side; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    static Spawn* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    const char* getDescription() const override { return "Spawn"; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    Spawn* clone() const override;
    // Each part reversed, the shorter ones delayed so that all still end
    // together.
    Spawn* reverse() const override;

private:
    Spawn() = default;

    void advanceTo(double time);

    std::vector<RefPtr<FiniteTimeAction>> _actions;
    std::vector<bool> _finished;
};

// Runs its part `times` times in a row.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    bool init(FiniteTimeAction* action, unsigned int times);
    const char* getDescription() const override { return "Repeat"; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    void update(float t) override;
    Repeat* clone() const override;
    Repeat* reverse() const override;

    FiniteTimeAction* getInnerAction() const { return _inner.get(); }
    unsigned int getTimes() const { return _times; }

private:
    Repeat() = default;

    void advanceTo(double time);

    RefPtr<FiniteTimeAction> _inner;
    unsigned int _times = 1;
    double _roundLength = 0;       // duration / times, so the rounds end with the action
    unsigned int _completed = 0;   // rounds finished in this run
};

// Runs its part over and over until it is stopped.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    bool init(ActionInterval* action);
    const char* getDescription() const override { return "RepeatForever"; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    bool isForever() const override { return true; }
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;

    ActionInterval* getInnerAction() const { return _inner.get(); }

private:
    RepeatForever() = default;

    RefPtr<ActionInterval> _inner;
};

// Does nothing for a while (a pause inside a sequence).
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    const char* getDescription() const override { return "DelayTime"; }
    DelayTime* clone() const override;
    DelayTime* reverse() const override;

private:
    DelayTime() = default;
};

// Moves by a distance, adding to other moves of the node meanwhile.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    bool init(float duration, const Vec2& delta);
    const char* getDescription() const override { return "MoveBy"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy* reverse() const override;

private:
    MoveBy() = default;

    Vec2 _delta;
    Vec2 _start;
    Vec2 _previous;
};

// Moves to a point, from where the node is when the action starts.
class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    bool init(float duration, const Vec2& position);
    const char* getDescription() const override { return "MoveTo"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* clone() const override;

private:
    MoveTo() = default;

    Vec2 _end;
    Vec2 _start;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool init(float duration, float scaleX, float scaleY);
    const char* getDescription() const override { return "ScaleTo"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;

protected:
    ScaleTo() = default;

    float _endX = 1, _endY = 1;
    float _startX = 1, _startY = 1;
};

// Multiplies the scale the node has when the action starts.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float factor);
    static ScaleBy* create(float duration, float factorX, float factorY);
    const char* getDescription() const override { return "ScaleBy"; }
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;

private:
    ScaleBy() = default;

    float _factorX = 1, _factorY = 1;
};

// Turns to an angle (degrees, clockwise) the shorter way round; ends at
// exactly the angle given.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    bool init(float duration, float degrees);
    const char* getDescription() const override { return "RotateTo"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override;

private:
    RotateTo() = default;

    float _end = 0;
    float _start = 0;
    float _diff = 0;
};

// Turns by an angle (degrees, clockwise).
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    bool init(float duration, float degrees);
    const char* getDescription() const override { return "RotateBy"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override;
    RotateBy* reverse() const override;

private:
    RotateBy() = default;

    float _angle = 0;
    float _start = 0;
};

// Changes the opacity to a value, from the node's opacity at the start.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, std::uint8_t opacity);
    bool init(float duration, std::uint8_t opacity);
    const char* getDescription() const override { return "FadeTo"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;

protected:
    FadeTo() = default;

    std::uint8_t _to = 255;
    std::uint8_t _from = 255;
};

// To full opacity; reversed it is a FadeOut.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    const char* getDescription() const override { return "FadeIn"; }
    FadeIn* clone() const override;
    FadeTo* reverse() const override;

private:
    FadeIn() = default;
};

// To opacity 0; reversed it is a FadeIn.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    const char* getDescription() const override { return "FadeOut"; }
    FadeOut* clone() const override;
    FadeTo* reverse() const override;

private:
    FadeOut() = default;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, const Color3B& color);
    static TintTo* create(float duration, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    bool init(float duration, const Color3B& color);
    const char* getDescription() const override { return "TintTo"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintTo* clone() const override;

private:
    TintTo() = default;

    Color3B _to;
    Color3B _from;
};

// Adds to each colour channel (results kept within 0..255).
class TintBy : public ActionInterval {
public:
    static TintBy* create(float duration, std::int16_t dr, std::int16_t dg, std::int16_t db);
    bool init(float duration, std::int16_t dr, std::int16_t dg, std::int16_t db);
    const char* getDescription() const override { return "TintBy"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintBy* clone() const override;
    TintBy* reverse() const override;

private:
    TintBy() = default;

    std::int16_t _dr = 0, _dg = 0, _db = 0;
    Color3B _from;
};

// Hops `jumps` times of `height` points while moving by `delta`; adds to
// other moves of the node meanwhile.
class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& delta, float height, unsigned int jumps);
    bool init(float duration, const Vec2& delta, float height, unsigned int jumps);
    const char* getDescription() const override { return "JumpBy"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    JumpBy* clone() const override;
    JumpBy* reverse() const override;

private:
    JumpBy() = default;

    Vec2 _delta;
    float _height = 0;
    unsigned int _jumps = 1;
    Vec2 _start;
    Vec2 _previous;
};

// Hops to a point; ends exactly there.
class JumpTo : public ActionInterval {
public:
    static JumpTo* create(float duration, const Vec2& position, float height, unsigned int jumps);
    bool init(float duration, const Vec2& position, float height, unsigned int jumps);
    const char* getDescription() const override { return "JumpTo"; }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    JumpTo* clone() const override;

private:
    JumpTo() = default;

    Vec2 _end;
    float _height = 0;
    unsigned int _jumps = 1;
    Vec2 _start;
};

} // namespace engine
