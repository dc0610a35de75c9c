#pragma once
// The title scene. For now a plain scene that says the title comes later;
// the loading scene fades to it.

#include "engine/nodes/Layer.h"

namespace engine {
class Scene;
}

class IntroScene : public engine::Layer {
public:
    static IntroScene* create();
    static engine::Scene* scene();
    bool init() override;
    const char* getDescription() const override { return "IntroScene"; }
};
