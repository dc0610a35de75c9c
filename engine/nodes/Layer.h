#pragma once
// A full-screen node that can take touches. Positioned by its lower-left
// corner. With touch enabled it registers in onEnter and unregisters in
// onExit: one-by-one mode as a targeted delegate (swallowing unless told
// otherwise), all-at-once mode as a standard delegate.

#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/Node.h"

namespace engine {

enum class TouchMode { AllAtOnce, OneByOne };

class Layer : public Node, public TouchDelegate {
public:
    static Layer* create();
    bool init() override;
    const char* getDescription() const override { return "Layer"; }

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setTouchMode(TouchMode mode);
    TouchMode getTouchMode() const { return _touchMode; }
    void setTouchPriority(int priority);
    int getTouchPriority() const { return _touchPriority; }
    void setSwallowsTouches(bool swallows);
    bool isSwallowsTouches() const { return _swallowsTouches; }
    // Registers this layer with the dispatcher by its mode and priority;
    // override to register differently.
    virtual void registerWithTouchDispatcher();

    void onEnter() override;
    void onExit() override;

    Layer();

protected:
    ~Layer() override;
    void reregister();

    bool _touchEnabled = false;
    TouchMode _touchMode = TouchMode::AllAtOnce;
    int _touchPriority = 0;
    bool _swallowsTouches = true;
};

} // namespace engine
