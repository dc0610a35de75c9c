#pragma once
// Wiping stains away. Each stain runs, from the start, a 4.5 s fade-out
// (then it hides) inside a speed action whose speed is 0: the fade moves
// only while the wiping tool is near. While the tool is in hand, each
// move plays the tool's loop, puts the level's emitter (foam) at the
// tool's centre, sets the progress bar to how much of the stains has gone,
// and gives each stain speed 0.7 while the finger is within 180 of it and
// it is still visible (or, with overStain, while the finger is over the
// stain), else 0. A stain wiped for 3 s and left stays about
// half faded. When no stain is visible the task completes (the bar jumps
// and hides, the hint hides). Lifting the finger stops the loop and the
// emitter, freezes the stains and hides the bar; the task completes then
// too if the last stain vanished after the last move.

#include "engine/base/RefPtr.h"
#include "levels/mechanisms/TreatmentMechanism.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
class ParticleSystem;
class Speed;
}

struct WipingSpec {
    int toolTag = 0;
    int task = 0;
    std::string loopSound = "kw_sponge_loop.wav";
    std::string instruction;
    float reach = 180;
    // Near means the finger over the stain's box (in the stain's parent's
    // space) rather than within `reach` of its position.
    bool overStain = false;
    float fadeTime = 4.5f;
    float wipeSpeed = 0.7f;
    // The emitter sits at the finger rather than at the tool's centre.
    bool emitterAtFinger = false;
    // The loop starts only on a move near a visible stain (once started it
    // plays on wherever the finger goes, until the finger lifts).
    bool loopOnlyNear = false;
    // The level's own completion once every stain has gone, in place of
    // completing the task (the bar and the hint still go).
    std::function<void()> onWiped;
};

class StainWiping : public TreatmentMechanism {
public:
    // The emitter belongs to the level (added to the scene, hidden).
    StainWiping(TreatmentScene& scene, WipingSpec setup, engine::ParticleSystem* emitter);
    ~StainWiping() override;

    // Starts the stain's paused fade.
    void addStain(engine::Node* stain);

    void toolPicked(int tag) override;
    void toolMoved(int tag, const engine::Vec2& p) override;
    void toolReleased(int tag) override;
    void cleanup() override;

    // How much of the stains has gone, 0 to 100.
    float wipedPercentage() const;
    bool allWiped() const;
    const std::vector<engine::RefPtr<engine::Speed>>& getFades() const { return _fades; }
    engine::ParticleSystem* getEmitter() const { return _emitter.get(); }

private:
    // Sets each stain's speed; true when the finger is near a visible one.
    bool setSpeeds(const engine::Vec2* finger);
    void completeIfWiped();

    WipingSpec _spec;
    engine::RefPtr<engine::ParticleSystem> _emitter;
    std::vector<engine::RefPtr<engine::Node>> _stains;
    std::vector<engine::RefPtr<engine::Speed>> _fades;
};
