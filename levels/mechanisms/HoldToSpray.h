#pragma once
// A tool held in place and pressed for a while: a spray (later pumps and
// the like) brought near a point of the screen parks there, and pressing
// it sprays until the time adds up.
//
// While the tool `toolTag` is dragged, its task open and the scene in no
// mode, a touch within `reach` of `target` (scene points) parks it: it
// moves to `parkAt` in 0.4 s (ease-in, rate 1), the scene enters `mode`
// and `onParked` runs. In that mode the tool does not follow the finger.
// A touch that begins inside the parked tool starts spraying: the loop
// sound, the emitter restarted at the nozzle (a fraction of the tool's
// size, world) turned by `emitterRotation`, the progress bar shown. Each
// frame while spraying adds the frame time; the bar shows the time over
// `duration`. Lifting the finger stops the loop and the emitter and keeps
// the time, so presses add up. Once the time exceeds `duration`: the loop
// stops, the task completes with the reaction pair `happy`/`sad`, the mode
// is reset (no mode: the tool flies back at the next release), the
// emitter stops, the bar hides and `onFinished` runs.

#include "engine/base/RefPtr.h"
#include "levels/mechanisms/TreatmentMechanism.h"

#include <functional>
#include <string>

namespace engine {
class ParticleSystem;
}

struct SpraySpec {
    int toolTag = 0;
    int task = 0;
    int mode = 0;
    engine::Vec2 target;
    float reach = 70;
    engine::Vec2 parkAt;
    float parkTime = 0.4f;
    float duration = 3;
    std::string loopSound;
    engine::Vec2 nozzle{0.1f, 0.9f};
    float emitterRotation = 180;
    std::string happy;
    std::string sad;
    std::function<void()> onParked;
    // Squeezed rather than held: when set, a touch that begins while the
    // tool is parked goes to it (no spraying by time, no duration), and
    // the touch's end is left to the level.
    std::function<void(const engine::Vec2&)> onPress;
    std::function<void()> onFinished;
};

class HoldToSpray : public TreatmentMechanism {
public:
    // The emitter belongs to the level (added to the scene, stopped).
    HoldToSpray(TreatmentScene& scene, SpraySpec setup, engine::ParticleSystem* emitter);
    ~HoldToSpray() override;

    bool isParked() const;
    bool isSpraying() const { return _spraying; }
    float sprayedTime() const { return _time; }

    void toolMoved(int tag, const engine::Vec2& p) override;
    bool touchBegan(const engine::Vec2& p) override;
    bool touchMoved(const engine::Vec2& p) override;
    bool touchEnded(const engine::Vec2& p) override;
    void update(float dt) override;
    void cleanup() override;

private:
    void stopSpraying();
    void finish();

    SpraySpec _spec;
    engine::RefPtr<engine::ParticleSystem> _emitter;
    bool _spraying = false;
    float _time = 0;
};
