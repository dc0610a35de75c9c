#pragma once
// The one gate every adult-only action passes through (the privacy page,
// the mailing-list sign-up, the mails to the maker, the push offer's get-it
// button). A client attaches the gate to its layer, makes itself the
// delegate, sets an item id and calls show(); it performs the action only
// when gotValidSwipe(id) comes back.
//
// show() puts the swipe instruction ("store/instr_swipe_down.png") over
// the screen and takes every touch ahead of every other handler. The
// fingers on the gate are read by swipe recognisers, one a finger; when the
// last finger lifts, the swipe they made is posted as
// "EVENT_SWIPE_GESTURE" with a PLSwipe record, which the gate itself
// observes. Two fingers that both swiped down pass: the prompt closes and
// the delegate is called once with the item id. The swipe's number of
// touches is the number of fingers that were down during the gesture, and
// its direction is the one every finger swiped (none when a finger rested),
// so two fingers swiping down beside a resting third do not pass. Any other
// swipe shakes the picture and the prompt stays. A tap (no finger travelled
// 40 points) that starts outside the picture, 10 s without a valid swipe, or
// the gate leaving the screen closes the prompt with promptCanceled(); a tap
// that began within kPromptSettleTime of show() (the second tap of a double
// tap on the button that asked) does not. While the prompt shows, the screen
// below it is dimmed.
//
// One gate for the process: created by the first sharedInstance(), kept
// until destroyInstance() (the game application at exit, tests). It is attached to at most
// one layer at a time and goes with that layer's tree when the scene is
// replaced; scenes re-attach it as they are set up. The delegate and the
// parent layer are not owned.

#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"

#include <array>
#include <cstdint>
#include <memory>

namespace engine {
class LayerColor;
class Ref;
class Sprite;
class Touch;
}

class PLParentalGateDelegate;
class PLSwipe;
class PLSwipeGesture;

class PLParentalGate : public engine::Layer {
public:
    static constexpr const char* kInstructionPicture = "store/instr_swipe_down.png";
    static constexpr int kInstructionTag = 866768;
    static constexpr int kZOrder = 10000;
    static constexpr int kContainerZ = 2500;
    static constexpr int kBackdropZ = 2500;
    static constexpr int kInstructionZ = 2601;
    // Ahead of every pop-up (the rate prompt takes -40000).
    static constexpr int kTouchPriority = -50000;
    static constexpr float kPromptTimeout = 10.0f;
    // A touch that begins sooner after show() belongs to the taps that asked
    // for the prompt (a double tap), not to an answer to it.
    static constexpr float kPromptSettleTime = 0.5f;
    // The backdrop's opacity while the prompt shows.
    static constexpr std::uint8_t kBackdropDimOpacity = 150;
    static constexpr int kValidNumberOfTouches = 2;
    static constexpr int kValidDirection = 8;  // PLSwipe::kDirectionDown
    // Fingers read at once; more are taken but not read.
    static constexpr int kMaxFingers = 5;

    // The gate; created (and subscribed to "EVENT_SWIPE_GESTURE") on the
    // first call.
    static PLParentalGate* sharedInstance();
    // The gate if it exists now (never creates it).
    static PLParentalGate* getInstanceIfExists();
    static void destroyInstance();

    bool init() override;
    const char* getDescription() const override { return "PLParentalGate"; }

    // The instruction picture.
    virtual engine::Sprite* getParentalGate() const { return _instruction; }
    virtual void setParentalGate(engine::Sprite* sprite);

    // Detaches from the previous layer, then joins `layer` at z 10000,
    // placed so that its centre lies on the centre of the window.
    void setParentLayer(engine::Layer* layer);
    void removeFromParentLayer();
    // The layer the gate is attached to now, or null.
    engine::Layer* getParentLayer() const;

    void setDelegate(PLParentalGateDelegate* delegate) { _delegate = delegate; }
    PLParentalGateDelegate* getDelegate() const { return _delegate; }
    void setItemId(int itemId) { _itemId = itemId; }
    int getItemId() const { return _itemId; }
    // A delegate that is itself a layer becomes delegate and parent layer;
    // any other delegate is ignored (after the gate left a previous parent).
    void setParentLayerAndDelegate(PLParentalGateDelegate* delegate);
    void clearParentLayerAndDelegate();

    // Opens the prompt for the current item id. Nothing without a delegate;
    // a gate that is not on screen cancels at once.
    void show();
    bool isPromptShowing() const { return _showing; }

    // Handler of "EVENT_SWIPE_GESTURE"; `object` is a PLSwipe.
    void gotSwipe(engine::Ref* object);
    void gotSwipe(const PLSwipe& swipe);
    void promptCanceled();
    // Makes `node` invisible (for action-sequence callbacks).
    void hideSender(engine::Node* node);

    engine::LayerColor* getBackdrop() const { return _backdrop; }
    engine::LayerColor* getHitArea() const { return _hitArea; }

    // While the prompt shows, every touch is claimed and swallowed.
    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

    // Leaving the screen closes an open prompt.
    void onExit() override;

    PLParentalGate();

protected:
    ~PLParentalGate() override;

private:
    struct Finger;

    void closePrompt();
    void cancelPrompt();
    void shakeInstruction();
    void placeInstruction();
    bool pictureContains(const engine::Vec2& worldPoint) const;
    Finger* fingerFor(int touchId);
    void fingerLifted(Finger& finger, bool cancelled);
    void finishGesture();
    void resetFingers();

    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    engine::LayerColor* _container = nullptr;  // children of the gate
    engine::LayerColor* _backdrop = nullptr;
    engine::Sprite* _instruction = nullptr;
    engine::LayerColor* _hitArea = nullptr;
    engine::Layer* _parentLayer = nullptr;  // not owned
    int _itemId = 0;
    PLParentalGateDelegate* _delegate = nullptr;  // not owned
    bool _showing = false;
    bool _settled = false;  // kPromptSettleTime has passed since show()

    // The gesture from the first finger down to the last finger up.
    struct Gesture {
        int direction = 0;      // PLSwipe direction bits of the fingers that swiped
        int fingers = 0;        // every finger that went down, read or not
        int swipes = 0;         // fingers that swiped
        bool active = false;
        bool startedOutside = false;
        bool startedEarly = false;  // before the prompt had settled
        bool cancelled = false;
        bool moved = false;     // a finger travelled a swipe's distance
    };
    std::array<std::unique_ptr<Finger>, kMaxFingers> _fingers;
    Gesture _gesture;
};
