#pragma once
// The column of tool buttons at the side of a treatment scene.
//
// Button i (0-based) shows images[i] and carries tag i + 1, which is also
// the number of its task. A task that is done shows a small star on its
// button (tag kCompletionStarTag); stars are only ever shown, never
// hidden. Marking a task done plays a celebration: a big star pops up near
// the middle of the screen, spins and flies onto the button's small star
// with a sparkle.
//
// Geometry, in the tray's space: content size (84.5, 376); button i at
// (0, 376 - (376 / 6.16 * i + 0.39 * its height)), so buttons are centred
// on the tray's left edge and step down by about 61 points. The tray has
// no touch handling of its own: the scene hit-tests the buttons.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"

#include <string>
#include <vector>

namespace engine {
class ParticleSystem;
class Sprite;
}

class PLTray : public engine::Layer {
public:
    static constexpr int kCompletionStarTag = 234874;
    static constexpr int kButtonZ = 10;
    static constexpr float kWidth = 84.5f;
    static constexpr float kHeight = 376;
    static constexpr float kStepDivisor = 6.16f;
    static constexpr float kAppearTime = 0.25f;
    static constexpr const char* kCompletionStar = "Buttons/kw_work_tray_star_small.png";
    static constexpr const char* kBigStar = "Buttons/kw_work_tray_star_big.png";
    static constexpr const char* kCelebrationSound = "kw_twinkle_1.mp3";

    // The first `count` names of `images` (sprite-frame names); null when
    // a button picture is missing.
    static PLTray* create(const std::vector<std::string>& images, int count);
    bool init(const std::vector<std::string>& images, int count);
    const char* getDescription() const override { return "PLTray"; }

    int getButtonCount() const { return static_cast<int>(_buttons.size()); }
    // The button at a 0-based index; null outside the tray.
    engine::Sprite* getButton(int index) const;
    // Shows frameName on button index while its tool is out of the tray.
    void changeTexture(const std::string& frameName, int index);
    // Restores button index's own picture; -1 (no tool) does nothing.
    void replaceTexture(int index);

    // task is 1-based (the button's tag).
    void taskComplete(int task);
    bool isTaskComplete(int task) const;
    bool isAllTasksComplete() const;

    // Slides to `point` over 0.25 s (ease-in, rate 1).
    void appear(const engine::Vec2& point);
    void celebration(int task);

    engine::Sprite* getBigStar() const { return _bigStar; }

    PLTray();

protected:
    ~PLTray() override;

private:
    engine::Size _visibleSize;
    std::vector<std::string> _images;
    std::vector<engine::RefPtr<engine::Sprite>> _buttons;
    engine::Sprite* _bigStar = nullptr;
    engine::ParticleSystem* _sparkle = nullptr;
};
