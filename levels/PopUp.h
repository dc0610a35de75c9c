#pragma once
// The pop-up pattern of the treatment scenes and the toy-store finale: a
// panel and its pieces grow in with an elastic ease when the pop-up opens
// and shrink away and hide when it closes, over a dark layer that dims
// the scene until the pop-up goes.

#include "engine/base/Geometry.h"

#include <cstdint>

namespace engine {
class LayerColor;
class Node;
}

class PopUp {
public:
    static constexpr float kPanelGrow = 0.6f;
    static constexpr float kPieceGrow = 0.9f;
    static constexpr float kGrowPeriod = 0.6f;
    static constexpr float kShrink = 0.2f;
    static constexpr std::uint8_t kDimOpacity = 150;
    static constexpr float kDimFade = 0.3f;

    // Shows the node and scales it to 1 over `seconds` (elastic-out,
    // period 0.6). Null: nothing.
    static void grow(engine::Node* node, float seconds);
    // Stops the node's actions, scales it to 0 in 0.2 s (ease-in, rate 1)
    // and hides it. Null: nothing.
    static void shrink(engine::Node* node);
    // Black at opacity 150, `size` large, at (0, 0).
    static engine::LayerColor* createDarkLayer(const engine::Size& size);
    // The dark layer fades to nothing in 0.3 s. Null: nothing.
    static void lift(engine::LayerColor* dark);
};
