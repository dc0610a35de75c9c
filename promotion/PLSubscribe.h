#pragma once
// The mailing-list sign-up: a pop-up in which a parent types an e-mail
// address to join the maker's mailing list. It opens with the keyboard up
// (the field is editing at once) and swallows every touch (priority
// -31000, over the more-games screen's -30000).
//
// How a screen opens it (a new pop-up for each opening):
//     PLSubscribe* signUp = PLSubscribe::create();
//     signUp->setParentLayer(container);   // z 1601
//     signUp->show();
// It removes itself from that layer when it closes.
//
// Sign up: the typed text (spaces around it trimmed) must look like an
// e-mail address (looksLikeEmailAddress); otherwise the pop-up says so and
// stays. The address is sent only then, and only to the sign-up service
// named by the configuration key "MAILING_LIST_SIGNUP_URL" (an http(s)
// address): one POST with the form body "email=<address>". When the service
// answers with success the pop-up shows the sign-up-complete picture, posts
// "EVENT_SUBSCRIBE_COMPLETE" (the more-games screen then stores that the
// sign-up is done) and closes 1.5 s later. With no service configured, or
// when it fails, nothing is stored and the pop-up says so. The close button
// sends nothing. The typed text is never opened as a link.
//
// While the keyboard is up the close button hides; when it goes down the
// close button comes back and the sign-up button pulses.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Layer.h"

#include <string>

namespace engine {
class EditBox;
class Label;
class LayerColor;
class Menu;
class MenuItem;
class Sprite;
}

class PLSubscribe : public engine::Layer {
public:
    static constexpr const char* kInputPicture = "plcollect/main/plcollect_subscribe_input.png";
    static constexpr const char* kCompletePicture = "plcollect/main/plcollect_subscribe_complete.png";
    static constexpr const char* kButtonPicture = "plcollect/main/plcollect_subscribe_btn.png";
    static constexpr const char* kClosePicture = "store/store_btn_close.png";
    static constexpr const char* kFieldPicture = "plcollect/main/green_edit.png";
    static constexpr const char* kSignUpUrlKey = "MAILING_LIST_SIGNUP_URL";
    static constexpr int kSubscribeTag = 889;
    static constexpr int kCloseTag = 8786;
    static constexpr int kZOrder = 1601;
    static constexpr int kTouchPriority = -31000;
    static constexpr float kSpriteScale = 1.13f;
    static constexpr int kMaxLength = 55;
    static constexpr std::uint8_t kBackdropOpacity = 140;
    static constexpr float kCloseAfterComplete = 1.5f;

    static PLSubscribe* create();
    // A process-wide pop-up (the more-games screen makes its own instead).
    static PLSubscribe* sharedInstance();
    static void destroyInstance();
    bool init() override;
    const char* getDescription() const override { return "PLSubscribe"; }

    virtual engine::Sprite* getSubscribeSprite() const { return _sprite; }
    virtual void setSubscribeSprite(engine::Sprite* sprite);

    void setParentLayer(engine::Layer* layer);
    void removeFromParentLayer();
    void show();
    void close();
    void doClose(engine::Ref* sender);
    void doCleanUpAndDealloc(engine::Node* node);
    void hideSender(engine::Node* node);
    void menuCloseCallback(engine::Ref* item);
    void gotKeyboardDisplayed(engine::Ref* object);
    void gotKeyboardDismissed(engine::Ref* object);

    // A plain check, not a proof: ASCII only, one "@", a local part of 1 to
    // 64 letters, digits and !#$%&'*+/=?^_`{|}~.- (no dot first, last or
    // twice in a row), a domain of at least two dot-separated labels of
    // letters, digits and hyphens (1 to 63 each, no hyphen first or last),
    // the last of two or more letters; 254 characters at most.
    static bool looksLikeEmailAddress(const std::string& text);

    engine::EditBox* getEditBox() const { return _editBox; }
    engine::MenuItem* getSubscribeButton() const { return _subscribeButton; }
    engine::MenuItem* getCloseButton() const { return _closeButton; }
    engine::LayerColor* getBackdrop() const { return _backdrop; }
    engine::Label* getStatusLabel() const { return _status; }
    bool isSending() const { return _sending; }

    bool onTouchBegan(engine::Touch* touch) override;
    void onTouchMoved(engine::Touch* touch) override;
    void onTouchEnded(engine::Touch* touch) override;
    void onTouchCancelled(engine::Touch* touch) override;

    PLSubscribe();

protected:
    ~PLSubscribe() override;

private:
    void signUp();
    void signUpAnswered(bool succeeded);
    void complete();
    void say(const std::string& text);

    engine::Size _visibleSize;
    engine::Vec2 _visibleOrigin;
    engine::LayerColor* _root = nullptr;
    engine::LayerColor* _backdrop = nullptr;
    engine::Layer* _parentLayer = nullptr;   // not owned; checked against the parent
    engine::Sprite* _sprite = nullptr;
    engine::EditBox* _editBox = nullptr;
    engine::MenuItem* _closeButton = nullptr;
    engine::Menu* _closeMenu = nullptr;
    engine::Menu* _subscribeMenu = nullptr;
    engine::MenuItem* _subscribeButton = nullptr;
    engine::Label* _status = nullptr;
    bool _opening = false;
    bool _sending = false;
    bool _completed = false;
};
