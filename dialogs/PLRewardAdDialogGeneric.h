#pragma once
// The offer of a rewarded video: a dialog picture over a darkened screen
// with a decline and an accept button. The ad wrapper opens it
// (showVideoRewardDialogForItem); both buttons only close it: starting the
// video and the reward are the rewarded delegate's business.
//
// showDialog(layer) puts it on `layer` (z 1000; moved there from any other
// layer), darkens the screen to opacity 100 over 0.4 s and grows the
// dialog with an elastic ease-out over 0.7 s; called while the dialog is up
// it closes it instead. From opening until 0.7 s after closing starts it
// takes every touch ahead of the scene (priority -1000; its buttons -1100);
// the dialog shrinks over 0.5 s and hides, the screen clears over 0.5 s,
// and 0.2 s later the scene gets its touches back. The dialog stays on its
// layer, hidden. Should that layer leave the screen while the dialog is
// up, the dialog stops taking touches at once.
//
// One dialog per process: built by the first sharedInstance() (null, and
// logged, when its picture is missing), dropped by destroyInstance().

#include "engine/nodes/Layer.h"

namespace engine {
class LayerColor;
class Menu;
class Sprite;
}

class PLRewardAdDialogGeneric : public engine::Layer {
public:
    static constexpr const char* kDialogPicture = "RewardVideoDialog/Video_ad_dialog.png";
    static constexpr const char* kDeclinePicture = "RewardVideoDialog/Video_ad_dialog_btn_no.png";
    static constexpr const char* kAcceptPicture = "RewardVideoDialog/Video_ad_dialog_btn_cool.png";
    static constexpr int kDeclineTag = 3452;
    static constexpr int kAcceptTag = 1245;
    static constexpr int kZOrder = 1000;
    static constexpr int kTouchPriority = -1000;
    static constexpr int kMenuPriority = -1100;
    static constexpr std::uint8_t kBackdropOpacity = 100;

    static PLRewardAdDialogGeneric* sharedInstance();
    static PLRewardAdDialogGeneric* getInstanceIfExists();
    static void destroyInstance();

    bool init() override;
    const char* getDescription() const override { return "PLRewardAdDialogGeneric"; }

    void showDialog(engine::Layer* layer);
    void dismissDialog();
    void dialogMenuCallback(engine::Ref* sender);
    void addTouchDispatcher();
    void removeTouchDispatcher();
    bool isTakingTouches() const { return _registered; }

    engine::Sprite* getDialog() const { return _dialog; }
    engine::LayerColor* getBackdrop() const { return _backdrop; }
    engine::Layer* getParentLayer() const;

    bool onTouchBegan(engine::Touch* touch) override { return true; }
    void onExit() override;

    PLRewardAdDialogGeneric();

protected:
    ~PLRewardAdDialogGeneric() override;

private:
    engine::Layer* _parentLayer = nullptr;   // not owned; checked against the parent
    engine::Sprite* _dialog = nullptr;
    engine::LayerColor* _backdrop = nullptr;
    engine::Menu* _menu = nullptr;
    bool _registered = false;
};
