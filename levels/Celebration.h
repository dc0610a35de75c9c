#pragma once
// Star bursts and the ten-burst celebration, as every scene that
// celebrates shows them (the treatment scenes and the toy-store finale).
//
// A burst is the stock explosion with the grey stars picture, additive,
// speed 300, start size 20, node scale 0.5, added to the scene's layer at
// z 5000. An action on that layer removes it after 2 s; a clean-up that
// removes every action leaves the bursts then in the air to go with the
// layer. The celebration fires ten bursts with the twinkle at random
// points of the visible area, 0.23 s apart, through a timer of the layer
// ("celebration"), so unscheduling the layer's timers stops it.

#include "engine/base/Geometry.h"

namespace engine {
class Layer;
class ParticleSystem;
}

class Celebration {
public:
    static constexpr int kBursts = 10;
    static constexpr float kNextBurstDelay = 0.23f;
    static constexpr float kBurstLifetime = 2;
    static constexpr int kBurstZ = 5000;
    static constexpr const char* kBurstPicture = "stars-grayscale.png";
    static constexpr const char* kBurstSound = "kw_twinkle_2_long.mp3";

    // A burst at `point` (layer space) whose particles live `life` seconds
    // (0: only the preset's variance), with the twinkle when `withSound`.
    // Null when the particle system cannot be made.
    static engine::ParticleSystem* burst(engine::Layer& layer, const engine::Vec2& point, float life, bool withSound);
    // The twinkle and a burst of 1.2 s particles.
    static void explosion(engine::Layer& layer, const engine::Vec2& point);
    // A silent burst of short-lived particles.
    static void explosionShort(engine::Layer& layer, const engine::Vec2& point);
    // Hides the system and removes it from its parent (null: nothing).
    static void removeEmitter(engine::ParticleSystem* system);

    // One burst of the celebration at a random point of `area`: `count`
    // goes up by one and, while it is below ten, the next burst follows
    // after 0.23 s. `count` is the layer's own (it lives as long as the
    // layer's timers); set it to 0 before the first burst.
    static void nextBurst(engine::Layer& layer, const engine::Size& area, int& count);
};
