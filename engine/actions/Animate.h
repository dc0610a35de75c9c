#pragma once
// Frame-by-frame animation of a sprite: an Animation is the list of frames
// and the time each is shown; Animate plays it on a sprite as an interval
// action (wrap it in RepeatForever for an endless loop). The two live in
// one header because neither is used without the other.

#include "engine/actions/ActionInterval.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/SpriteFrame.h"

#include <string>
#include <vector>

namespace engine {

class Animation : public Ref {
public:
    // Frames shown for delayPerFrame seconds each, the whole list `loops` times.
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delayPerFrame, unsigned int loops = 1);
    // Frames looked up by name in the sprite-frame cache; a missing name is
    // logged and skipped.
    static Animation* createWithFrameNames(const std::vector<std::string>& names, float delayPerFrame,
                                           unsigned int loops = 1);

    void addSpriteFrame(SpriteFrame* frame);
    const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return _frames; }
    float getDelayPerFrame() const { return _delayPerFrame; }
    unsigned int getLoops() const { return _loops; }
    // Frames × delay × loops.
    float getDuration() const;
    // Whether Animate puts the sprite's first frame back when it stops.
    void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }

private:
    Animation() = default;

    std::vector<RefPtr<SpriteFrame>> _frames;
    float _delayPerFrame = 0;
    unsigned int _loops = 1;
    bool _restoreOriginalFrame = false;
};

class Animate : public ActionInterval {
public:
    // Null (logged) for a null animation.
    static Animate* create(Animation* animation);
    const char* getDescription() const override { return "Animate"; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animate* clone() const override;
    // The frames in reverse order.
    Animate* reverse() const override;

    Animation* getAnimation() const { return _animation.get(); }

private:
    Animate() = default;

    RefPtr<Animation> _animation;
    RefPtr<SpriteFrame> _originalFrame;
    int _shown = -1;   // index of the frame on the sprite now
};

} // namespace engine
