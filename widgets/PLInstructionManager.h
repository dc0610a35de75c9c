#pragma once
// A picture hint (a hand using the current tool) that pops in with an
// elastic scale and shrinks away.
//
// appear(): nothing when already shown at full size; otherwise (also
// during a hide, which it stops) shown = true and, by default, 0.25 s then
// an elastic grow to 1 over 1.8 s. hide(): only when shown; by default a
// 0.4 s exponential shrink, after which shown = false (a caller's own
// sequence leaves the flag alone); a second hide during it does nothing,
// and a hide stops an appearance still under way (it would outgrow it). change() shows a frame, or the pending
// one set by additionalInstructionSeq(), which swells the hint to 1.1,
// swaps the picture at the peak and settles back to 1.

#include "engine/nodes/Sprite.h"

#include <string>

namespace engine {
class FiniteTimeAction;
}

class PLInstructionManager : public engine::Sprite {
public:
    // Tag of the running appear animation, which hide() stops.
    static constexpr int kAppearActionTag = 0x4a11;
    static constexpr float kAppearDelay = 0.25f;
    static constexpr float kAppearTime = 1.8f;
    static constexpr float kHideTime = 0.4f;

    // Null when the frame is missing.
    static PLInstructionManager* create(const std::string& frameName, const engine::Vec2& point);
    bool init(const std::string& frameName, const engine::Vec2& point);
    const char* getDescription() const override { return "PLInstructionManager"; }

    // sequence: null for the default animation.
    void appear(engine::FiniteTimeAction* sequence = nullptr);
    void hide(engine::FiniteTimeAction* sequence = nullptr);
    void change(const std::string& frameName);
    void additionalInstructionSeq(const std::string& frameName);

    const engine::Vec2& getAppearPosition() const { return _appearPosition; }
    void setAppearPosition(const engine::Vec2& point) { _appearPosition = point; }
    const engine::Vec2& getHidePosition() const { return _hidePosition; }
    bool isShown() const { return _shown; }

    PLInstructionManager();

protected:
    ~PLInstructionManager() override;

private:
    engine::Vec2 _appearPosition;
    engine::Vec2 _hidePosition;
    bool _shown = false;
    bool _hiding = false;
    bool _nextFramePending = false;
    std::string _nextFrameName;
};
