#pragma once
// A full-screen black layer that takes every touch and closes itself, with
// its children, on the first tap: the notices that need no button (the ad
// wrapper's "no video right now") sit on it.
//
// It starts fully transparent (its user fades it in) and takes touches
// from creation, ahead of every menu (priority -1000), even before it is
// added to a scene. A tap (down, then up) starts the close: each child
// shrinks to nothing with an elastic ease-in over 0.5 s and hides; the layer
// fades out over 0.5 s, waits 0.2 s, stops taking touches and leaves its
// parent, 0.7 s after the tap. A second tap while closing starts the
// sequence again; the layer still leaves its parent once. Destroying the
// layer also stops it taking touches.

#include "engine/nodes/LayerColor.h"

class PLCloseOnTouchDarkLayer : public engine::LayerColor {
public:
    static constexpr int kTouchPriority = -1000;
    static constexpr float kCloseDuration = 0.5f;
    static constexpr float kCloseElasticPeriod = 0.5f;
    static constexpr float kRemoveDelay = 0.2f;

    static PLCloseOnTouchDarkLayer* create();
    bool init() override;
    const char* getDescription() const override { return "PLCloseOnTouchDarkLayer"; }

    void closeAndRemoveFromParentOnTouch();
    void removeFromTouchDispatcher();
    bool isTakingTouches() const { return _registered; }

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override {}
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override {}

    PLCloseOnTouchDarkLayer();

protected:
    ~PLCloseOnTouchDarkLayer() override;

private:
    bool _registered = false;
};
