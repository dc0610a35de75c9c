#pragma once
// The root of a screen. Sized to the design resolution, positioned by its
// lower-left corner.

#include "engine/nodes/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
    const char* getDescription() const override { return "Scene"; }
    // A transition scene stands in for the running scene while it plays.
    virtual bool isTransition() const { return false; }
    // Called by the director just before a transition scene enters, with
    // the scene it replaces (may be null).
    virtual void setOutgoingScene(Scene*) {}
    // Called by the director when a transition is replaced before it ended.
    virtual void abortTransition() {}
};

} // namespace engine
