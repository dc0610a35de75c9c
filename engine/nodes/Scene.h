#pragma once
// The root of a screen. Sized to the design resolution, positioned by its
// lower-left corner.

#include "engine/nodes/Node.h"

#include <vector>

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
    // The scenes this one would bring on screen: itself, and a transition's
    // incoming scene. A pending scene replaced before it ran is dropped, and
    // each of these that nothing else will run gets its clean-up.
    virtual std::vector<Scene*> scenesItRuns() { return {this}; }
};

} // namespace engine
