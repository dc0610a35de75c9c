#pragma once
// The treatment progress bar: a bar that fills from the left under its
// frame, sliding in from below the screen while a treatment runs.
//
// It starts off-screen at (0.55 window width, -0.6 frame height).
// appear(): only when not shown; by default 0.3 s, then a 0.3 s back-ease
// move to the appear position. hide(): only when shown; by default 0.3 s,
// the move back to where appear() started, then shown = false - so an
// appear() during the hide is ignored, and so is a second hide(); a hide
// stops an appearance still under way.

#include "engine/nodes/ProgressTimer.h"

#include <string>

namespace engine {
class FiniteTimeAction;
class Sprite;
}

class PLProgressTimer : public engine::ProgressTimer {
public:
    // Tag of the running appear animation, which hide() stops.
    static constexpr int kAppearActionTag = 0x4a11;
    static constexpr float kSlideDelay = 0.3f;
    static constexpr float kSlideTime = 0.3f;

    // fillImage and frameImage are picture files; null when either is missing.
    static PLProgressTimer* create(const std::string& fillImage, const std::string& frameImage,
                                   const engine::Vec2& point);
    bool init(const std::string& fillImage, const std::string& frameImage, const engine::Vec2& point);
    const char* getDescription() const override { return "PLProgressTimer"; }

    void appear(engine::FiniteTimeAction* sequence = nullptr);
    void hide(engine::FiniteTimeAction* sequence = nullptr);

    const engine::Vec2& getAppearPosition() const { return _appearPosition; }
    void setAppearPosition(const engine::Vec2& point) { _appearPosition = point; }
    const engine::Vec2& getHidePosition() const { return _hidePosition; }
    bool isShown() const { return _shown; }
    engine::Sprite* getFrame() const { return _frame; }

    PLProgressTimer();

protected:
    ~PLProgressTimer() override;

private:
    engine::Vec2 _appearPosition;
    engine::Vec2 _hidePosition;
    bool _shown = false;
    bool _hiding = false;
    engine::Sprite* _frame = nullptr;
};
